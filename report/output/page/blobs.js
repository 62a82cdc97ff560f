// The page's files: in an embedded page the irp-blob-* scripts hold base64
// zlib streams, inflated once each and only when a view needs one; a linked
// page reads each pair file, when a view needs it, from the capture folder
// the user opened (irpBlobs.useFolder), checked against the manifest first.
const irpBlobs = (function () {
  'use strict';

  async function inflateBlob(id) {
    const script = document.getElementById('irp-blob-' + id);
    if (!script) throw new Error('the page holds no data block ' + id);
    if (script.dataset.error) throw new Error('the page\'s data block ' + id + ' is unusable: ' + script.dataset.error);
    const text = atob(script.textContent.trim());
    const packed = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) packed[i] = text.charCodeAt(i);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // A linked page's opened capture folder ({folder, byName}), or null.
  let picked = null;
  function useFolder(p) {
    picked = p;
  }
  const NO_FOLDER = 'the pair files are in the capture folder, not in this page: open the folder (button above) ' +
    'to see them here.';
  // An error that concerns one file only: views flag that file and go on.
  function fileError(message) {
    return Object.assign(new Error(message), { irpFile: true });
  }

  // The files of the manifest M (entries indexed by ENTRY[ext][pair]).
  function open(M, ENTRY) {
    const blobs = new Map();
    function blobBytes(id) {
      if (!blobs.has(id)) blobs.set(id, inflateBlob(id));
      return blobs.get(id);
    }
    const rule = irpFolder.nameRule(M.formats && M.formats.pair_name);
    async function folderFile(ext, pair, entry) {
      if (!picked) throw new Error(NO_FOLDER);
      if (!rule) throw new Error('the page\'s pair file name rule does not read: the folder cannot be used.');
      const name = rule(pair) + '.' + ext;
      const file = picked.byName.get(name);
      const unreadable = (e) => fileError(name + ' cannot be read by the browser (' + e.message + '): not shown.');
      const problem = irpFolder.fileProblem(name, entry, file);
      if (problem) {
        // A file gone since the folder was opened may show a size of 0: say that it is gone, not that it is short.
        if (file) await file.slice(0, 1).arrayBuffer().catch((e) => { throw unreadable(e); });
        throw fileError(problem);
      }
      let buf;
      try {
        buf = await file.arrayBuffer();
      } catch (e) {
        throw unreadable(e);
      }
      if (buf.byteLength !== entry.size)
        throw fileError(name + ' changed after the folder was opened (' + buf.byteLength + ' bytes now, ' + entry.size + ' listed): not shown.');
      return { bytes: new Uint8Array(buf), entry, cut: 0 };
    }
    // The bytes of one file: {bytes, entry, cut} where cut > 0 says the page's data block ended early.
    async function fileAt(ext, pair) {
      const entry = ENTRY[ext] && ENTRY[ext][pair];
      if (!entry) return null;
      if (entry.problem) throw fileError(entry.problem);
      if (M.linked === true) return folderFile(ext, pair, entry);
      const all = await blobBytes(M.files[ext].blob);
      const start = Math.min(entry.offset, all.length);
      const end = Math.min(entry.offset + entry.size, all.length);
      return { bytes: all.subarray(start, end), entry, cut: entry.size - (end - start) };
    }
    async function reportBytes() {
      const r = M.report;
      const all = await blobBytes(r.blob);
      return all.subarray(Math.min(r.offset, all.length), Math.min(r.offset + r.size, all.length));
    }
    return { fileAt, reportBytes };
  }

  return { open, useFolder };
})();
