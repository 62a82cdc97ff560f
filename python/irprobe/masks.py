"""Masked structured arrays that numpy.ma's own helpers can ask about.

numpy.ma keeps one mask flag per field; `np.ma.is_masked` (and anything
else calling `mask.any()`) then raises on a structured mask. The mask of
every masked record array this package hands out answers `any()` over
all its fields.
"""
import numpy as np


class FieldMask(np.ndarray):
    """A structured mask whose any() is True where any field is masked."""

    def any(self, axis=None, out=None, keepdims=False, **kwargs):
        plain = self.view(np.ndarray)
        if plain.dtype.names:
            plain = np.stack([plain[n].reshape(plain.shape + (-1,)).any(axis=-1) for n in plain.dtype.names],
                             axis=-1).any(axis=-1)
        return plain.any(axis=axis, out=out, keepdims=keepdims)


def masked_records(data, mask):
    """A masked structured array of `data` with the per-field `mask`."""
    out = np.ma.array(data, mask=mask)
    if out.dtype.names:
        out._mask = out._mask.view(FieldMask)
    return out
