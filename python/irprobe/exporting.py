"""Writing a whole capture to one .npz or .h5 file.

One array per file kind stacked over the pairs (the word records as
structured arrays), a `<key>_mask` array beside every array with masked
entries (pairs without the file, bytes beyond a readable prefix), and the
run's values alongside: phases, FFC pairs, geometry and, with a report, its
parsed lines. In .h5 each dataset carries its unit, content and field names
as attributes; in .npz the same description is the JSON string `meta`.
"""
import contextlib
import json
import os
import tempfile
import zipfile

import numpy as np

from . import formats
from .capture import StackPlan, _open, _read_exact, plan_mask
from .errors import CaptureError

UNITS = {
    "raw": "sensor counts", "ref": "sensor counts", "smo": "sensor counts", "f20": "sensor counts",
    "e0buf": "sensor counts", "smoacc": "accumulated sensor counts", "e0acc": "accumulated sensor counts",
    "gray": "display gray level 0..255", "rgb": "8-bit colour, blue first (B, G, R)",
    "cbrgb": "8-bit colour, blue first (B, G, R)", "t32": "temperature data as the SDK hands it out (u32)",
    "lut": "gray level per entry", "hist": "pixels per bin", "pal": "colour table entries (B, G, R, 0)",
    "bar": "colour bar entries (B, G, R, 0xff)", "phase": "0 before FFC-on, 1 from FFC-on, 2 from FFC-off",
    "ffc": "pair index of FFC-on and FFC-off, -1 when not switched",
    "geometry": "pixels: display width, height, sensor width, height",
}
UNITS.update({"b%02d" % i: "sensor counts" for i in range(8)})


def _arrays(cap):
    """(key, array or StackPlan, description) of everything the export writes."""
    out = [("phase", cap.phases, {}),
           ("ffc", np.array([-1 if v is None else v for v in (cap.ffc_on, cap.ffc_off)], dtype=np.int32), {}),
           ("geometry", np.array(cap.geometry, dtype=np.int32), {"geometry_from": cap.geometry_from})]
    for kind in formats.FILES:
        desc = {"content": kind.content, "type": kind.type, "when": kind.when}
        try:
            plan = cap.stack_plan(kind.ext)
        except CaptureError:
            # shapes differ across pairs (a callback image changing size, nsegs changing): one array per pair
            for p in cap.pairs:
                a = p.get(kind.ext)
                if a is not None:
                    out.append(("%s_%03d" % (kind.ext, p.index), a, desc))
            continue
        out.append((kind.ext, plan, desc))
    rep = cap.report
    if rep is not None:
        out.append(("report_pairs", rep.pairs, {"content": "the [n] line of each pair"}))
        out.append(("report_points", rep.points, {"content": "the twelve sample points of each pair",
                                                   "units": "raw: sensor counts; gray: gray level; temp32: "
                                                            "temperature data; tempRaw, tempArm: the doubles "
                                                            "ReadTemperatureAtPoint left"}))
        for name, arr in rep.lines.items():
            out.append(("report_" + name, arr, {"content": "the pair's '%s' line" % name}))
        for name, rec in rep.startup.items():
            if np.asarray(rec).dtype.itemsize == 0:
                continue  # a line without numbers (Start()...)
            out.append(("report_startup_" + name, np.atleast_1d(np.asarray(rec)), {"content": "start-up line"}))
        if rep.frame_stats is not None:
            out.append(("report_frame_stats", np.atleast_1d(np.asarray(rep.frame_stats)), {}))
        out.append(("report_histogram", rep.histogram, {"content": "gray histogram of the last pair"}))
        for name, arr in rep.scan.items():
            out.append(("report_" + name, arr, {"content": "structure scan results"}))
    for key, arr, desc in out:
        base = key.split("_")[0]
        if base in UNITS or key in UNITS:
            desc.setdefault("unit", UNITS.get(key, UNITS.get(base)))
        if arr.dtype.names:
            desc.setdefault("fields", list(arr.dtype.names))
    return out


def _split(arr):
    """(data, mask or None) of a plain or masked array; a mask only when something is masked."""
    if isinstance(arr, np.ma.MaskedArray):
        mask = np.ma.getmaskarray(arr)
        if mask.dtype.names:
            flat = np.zeros(mask.shape, dtype=bool)
            for n in mask.dtype.names:
                m = mask[n]
                flat |= m.reshape(m.shape[:mask.ndim] + (-1,)).any(axis=-1) if m.ndim > mask.ndim else m
            mask = flat
        return np.ma.getdata(arr), (mask if mask.any() else None)
    return np.asarray(arr), None


_CHUNK = 8 << 20  # the export gathers pair files into writes of up to this many bytes


def _stream(zf, key, plan, buf):
    """Writes a stack into the archive as .npy straight from the pair files, gathered in `buf`."""
    header = {"descr": np.lib.format.dtype_to_descr(plan.dtype), "fortran_order": False, "shape": plan.shape}
    view = memoryview(buf)
    with zf.open(key + ".npy", "w", force_zip64=True) as out:
        np.lib.format.write_array_header_1_0(out, header)
        used = 0
        for info, take in plan.parts:
            row = plan.row_bytes
            if used + row > len(buf) and used:
                out.write(view[:used])
                used = 0
            if row > len(buf):  # a row larger than the buffer (a long gain table) goes through in pieces
                with _open(info) if take else contextlib.nullcontext() as f:
                    done = 0
                    while done < row:
                        n = min(len(buf), row - done)
                        got = min(n, max(take - done, 0))
                        if got:
                            _read_exact(f, info, view[:got])
                        view[got:n] = bytes(n - got)
                        out.write(view[:n])
                        done += n
                continue
            if take:
                with _open(info) as f:
                    _read_exact(f, info, view[used:used + take])
            if take < row:
                view[used + take:used + row] = bytes(row - take)
            used += row
        if used:
            out.write(view[:used])


def export_npz(cap, out_path):
    """The same archive numpy.savez writes (uncompressed .npy members), streamed from the files."""
    meta, buf = {}, bytearray(_CHUNK)  # one buffer for every stack
    with zipfile.ZipFile(out_path, mode="w", compression=zipfile.ZIP_STORED, allowZip64=True) as zf:
        for key, arr, desc in _arrays(cap):
            meta[key] = desc
            if isinstance(arr, StackPlan):
                _stream(zf, key, arr, buf)
                data, mask = None, plan_mask(arr)
            else:
                data, mask = _split(arr)
                with zf.open(key + ".npy", "w", force_zip64=True) as f:
                    np.lib.format.write_array(f, data, allow_pickle=False)
            if mask is not None:
                with zf.open(key + "_mask.npy", "w", force_zip64=True) as f:
                    np.lib.format.write_array(f, mask, allow_pickle=False)
        with zf.open("meta.npy", "w") as f:
            np.lib.format.write_array(f, np.array(json.dumps(meta, sort_keys=True)), allow_pickle=False)


def export_h5(cap, out_path):
    try:
        import h5py
    except ImportError:
        raise CaptureError("%s: writing .h5 needs h5py, which is not importable here" % out_path) from None
    with h5py.File(out_path, "w") as f:
        f.attrs["capture"] = os.path.abspath(cap.path)
        for key, arr, desc in _arrays(cap):
            data, mask = _split(cap.stack(key) if isinstance(arr, StackPlan) else arr)
            ds = f.create_dataset(key, data=data)
            for k, v in desc.items():
                ds.attrs[k] = v
            if mask is not None:
                f.create_dataset(key + "_mask", data=mask)


@contextlib.contextmanager
def atomic_path(out_path):
    """A temporary path beside out_path that becomes out_path when the block ends without an
    exception, and is removed when it raises: a failed write never leaves a partial file."""
    out_path = os.fspath(out_path)
    folder = os.path.dirname(os.path.abspath(out_path))
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(out_path) + ".", suffix=".part", dir=folder)
    os.close(fd)
    try:
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(tmp, 0o666 & ~mask)  # the mode a plain open() would have given
        yield tmp
        os.replace(tmp, out_path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.remove(tmp)
        raise


def export(cap, out_path) -> None:
    """Writes the capture to out_path by its extension: .npz, or .h5 / .hdf5. The file appears
    only once it is complete (written beside it under a temporary name, then renamed)."""
    ext = os.path.splitext(os.fspath(out_path))[1].lower()
    cap.refuse_to_overwrite(out_path)
    writer = {".npz": export_npz, ".h5": export_h5, ".hdf5": export_h5}.get(ext)
    if writer is None:
        raise CaptureError("%s: the output must end in .npz, .h5 or .hdf5" % out_path)
    if ext != ".npz":
        try:
            import h5py  # noqa: F401  (said before anything is written)
        except ImportError:
            raise CaptureError("%s: writing .h5 needs h5py, which is not importable here" % out_path) from None
    with atomic_path(out_path) as tmp:
        writer(cap, tmp)
