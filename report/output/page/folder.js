// A linked page's capture folder, as the user picks it: the pair files'
// names by the capture format's rule, the picked files by name, and each
// file checked against the manifest before it is read. Pure: no DOM;
// loadable by node.
const irpFolder = (function () {
  'use strict';

  // The format's pair name rule (a printf pattern with one integer, e.g.
  // "pair_%03d") as a function of the pair index; null when the rule is not
  // of that form.
  function nameRule(pattern) {
    const m = typeof pattern === 'string' ? /^([^%]*)%(0?)([1-9]?\d?)d([^%]*)$/.exec(pattern) : null;
    if (!m) return null;
    const [, before, zero, width, after] = m;
    return (pair) => before + String(pair).padStart(Number(width || 0), zero ? '0' : ' ') + after;
  }

  // The files directly in the picked folder, by name (a folder picker also
  // gives the files of its subfolders: those are not the capture's), and the
  // folder's name when the browser gives it.
  function indexPicked(files) {
    const byName = new Map();
    let folder = null;
    for (const f of files) {
      const parts = String(f.webkitRelativePath || f.name).split('/');
      if (parts.length > 2) continue;
      if (parts.length === 2 && folder === null) folder = parts[0];
      byName.set(f.name, f);
    }
    return { folder, byName };
  }

  // Why FILE (found under NAME, or undefined) cannot be shown as the
  // capture's file of ENTRY, or null when it can.
  function fileProblem(name, entry, file) {
    if (entry.problem) return entry.problem;
    if (!file) return name + ' is not in the opened folder: not shown.';
    // A browser gives a file removed since the folder was opened as empty.
    if (file.size === 0 && entry.size > 0)
      return name + ' in the opened folder is empty or no longer there, but had ' + entry.size +
        ' bytes when this page was made: not shown.';
    if (file.size !== entry.size)
      return name + ' in the opened folder has ' + file.size + ' bytes, but ' + entry.size +
        ' when this page was made: it is not the capture\'s file and is not shown.';
    return null;
  }

  // Sizes checked when a folder is opened: a browser may look each one up on
  // disk, so a large folder gets a sample spread over it (every file is
  // still checked when it is read).
  const SIZE_SAMPLE = 256;

  // The picked folder against the manifest's entries: which pair files are
  // there, whether a sample of them has the listed sizes, and whether it is
  // this capture at all (some pair file of the page is there, and most of
  // those checked have their listed size).
  function checkFolder(ENTRY, EXTS, rule, picked, sample) {
    const limit = sample || SIZE_SAMPLE;
    const found = [];
    let listed = 0;
    for (const ext of EXTS)
      for (const e of ENTRY[ext]) {
        if (!e || e.problem) continue;
        ++listed;
        const f = picked.byName.get(rule(e.pair) + '.' + ext);
        if (f) found.push([e, f]);
      }
    const step = Math.max(1, found.length / limit);
    let checked = 0, otherSize = 0;
    for (let i = 0; i < found.length; i += step, ++checked) {
      const [e, f] = found[Math.floor(i)];
      if (f.size !== e.size) ++otherSize;
    }
    const missing = listed - found.length;
    const where = picked.folder ? 'The folder ' + picked.folder : 'The opened folder';
    const thisCapture = found.length > 0 && otherSize * 2 < checked;
    const ofChecked = otherSize + ' of the ' + checked + ' pair files ' + (checked < found.length ? 'checked' : 'found') + ' there';
    let message;
    if (!found.length)
      message = where + ' holds none of the ' + listed + ' pair files this page lists: it is not this capture\'s folder.';
    else if (!thisCapture)
      message = where + ' is not this capture\'s folder: ' + ofChecked + ' have another size than when this page was made.';
    else
      message = (picked.folder ? 'Opened ' + picked.folder : 'Opened the folder') + ': ' + found.length + ' of ' + listed +
        ' pair files found' + (missing ? ', ' + missing + ' missing' : '') + (otherSize ? '; ' + ofChecked + ' have another size' : '') +
        (missing || otherSize ? ' (flagged where they would be shown, never shown as data)' : '') + '.' +
        (checked < found.length ? ' Each file\'s size is checked when it is read.' : '');
    return { listed, found: found.length, checked, otherSize, missing, thisCapture, message };
  }

  return { nameRule, indexPicked, fileProblem, checkFolder };
})();
if (typeof module !== 'undefined') module.exports = irpFolder;
