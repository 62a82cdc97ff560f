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
    if (file.size !== entry.size)
      return name + ' in the opened folder has ' + file.size + ' bytes, but ' + entry.size +
        ' when this page was made: it is not the capture\'s file and is not shown.';
    return null;
  }

  // The picked folder against the manifest's entries: how many files are
  // there as listed, missing or of another size, and whether it is this
  // capture at all (some pair file of the page is there, and most of those
  // there have their listed size).
  function checkFolder(ENTRY, EXTS, rule, picked) {
    let listed = 0, same = 0, otherSize = 0;
    for (const ext of EXTS)
      for (const e of ENTRY[ext]) {
        if (!e || e.problem) continue;
        ++listed;
        const f = picked.byName.get(rule(e.pair) + '.' + ext);
        if (f) f.size === e.size ? ++same : ++otherSize;
      }
    const found = same + otherSize;
    const where = picked.folder ? 'The folder ' + picked.folder : 'The opened folder';
    const thisCapture = same > 0 && same > otherSize;
    let message;
    if (!found)
      message = where + ' holds none of the ' + listed + ' pair files this page lists: it is not this capture\'s folder.';
    else if (!thisCapture)
      message = where + ' is not this capture\'s folder: ' + otherSize + ' of the ' + found +
        ' pair files found there have another size than when this page was made.';
    else
      message = (picked.folder ? 'Opened ' + picked.folder : 'Opened the folder') + ': ' + same + ' of ' + listed +
        ' pair files as listed' + (listed - found ? ', ' + (listed - found) + ' missing' : '') +
        (otherSize ? ', ' + otherSize + ' of another size' : '') +
        (found < listed || otherSize ? ' (flagged where they would be shown, never shown as data)' : '') + '.';
    return { listed, same, otherSize, missing: listed - found, thisCapture, message };
  }

  return { nameRule, indexPicked, fileProblem, checkFolder };
})();
if (typeof module !== 'undefined') module.exports = irpFolder;
