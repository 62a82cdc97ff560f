// The page's embedded files: the irp-blob-* scripts hold base64 zlib
// streams, inflated once each and only when a view needs one.
const irpBlobs = (function () {
  'use strict';

  async function inflateBlob(id) {
    const script = document.getElementById('irp-blob-' + id);
    if (!script) throw new Error('the page holds no data block ' + id);
    const text = atob(script.textContent.trim());
    const packed = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) packed[i] = text.charCodeAt(i);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The files of the manifest M (entries indexed by ENTRY[ext][pair]).
  function open(M, ENTRY) {
    const blobs = new Map();
    function blobBytes(id) {
      if (!blobs.has(id)) blobs.set(id, inflateBlob(id));
      return blobs.get(id);
    }
    // The bytes of one file: {bytes, entry, cut} where cut > 0 says the page's data block ended early.
    async function fileAt(ext, pair) {
      const entry = ENTRY[ext] && ENTRY[ext][pair];
      if (!entry) return null;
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

  return { open };
})();
