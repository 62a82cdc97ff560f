// A linked page's "Open the capture folder" control: the folder the user
// picks is checked against the manifest (one message when it is not this
// capture), then handed to the explorer, which reads pair files from it as
// its views need them. Also says, in the explorer, what the folder adds, and
// what of the manifest does not read.
(function () {
  'use strict';

  const X = window.irpExplorer;
  const explorer = document.getElementById('explorer');
  if (!X || !explorer) {
    // The explorer did not start (it says why): a folder could not be shown either.
    const input = document.getElementById('irp-folder-input');
    const status = document.getElementById('irp-folder-status');
    if (input) input.disabled = true;
    if (status) status.textContent = 'The page data does not read, so the capture folder cannot be used here.';
    return;
  }
  const M = X.manifest, IX = X.index;
  const title = document.getElementById('explorer-title');
  const say = (id, cls, text) => {
    let p = document.getElementById(id);
    if (!p) {
      p = irpDom.el('p', { id, class: cls });
      (title || explorer.firstChild).after(p);
    }
    p.textContent = text;
    return p;
  };
  if (IX.PROBLEMS.length) say('irp-manifest-note', 'irp-status irp-flagged', 'The page data is damaged: ' + IX.PROBLEMS.join('; ') + '.');
  if (M.linked !== true) return;

  const input = document.getElementById('irp-folder-input');
  const status = document.getElementById('irp-folder-status');
  const rule = irpFolder.nameRule(M.formats && M.formats.pair_name);
  const note = say('irp-folder-note', 'irp-status', 'The pair files are in the capture folder, not in this page: open it ' +
    'for the typed view, the images and the pixel probe. ');
  const again = irpDom.el('button', { id: 'irp-folder-button', type: 'button' }, 'Open the capture folder');
  note.appendChild(again);
  again.addEventListener('click', () => input && input.click());
  if (!input || !status) return;
  if (!rule) {
    status.textContent = 'The page\'s pair file name rule does not read: the capture folder cannot be used.';
    input.disabled = again.disabled = true;
    return;
  }

  function redraw() {
    if (X.state.opened > 0) X.openTyped(X.state.ext, X.state.pair);
    if (X.images.drawn || X.images.token > 0) X.drawImages(X.images.pair);
  }

  input.addEventListener('change', () => {
    const files = Array.from(input.files || []);
    status.classList.remove('irp-flagged');
    if (!files.length) {
      status.textContent = 'No files were picked: the folder is empty, or the browser gave none of its files.';
      return;
    }
    const picked = irpFolder.indexPicked(files);
    const check = irpFolder.checkFolder(IX.ENTRY, IX.EXTS, rule, picked);
    status.textContent = check.message;
    if (!check.thisCapture) {
      status.classList.add('irp-flagged');
      irpBlobs.useFolder(null);
      delete document.body.dataset.captureFolder;
      note.firstChild.textContent = 'No capture folder is open: ' + check.message + ' ';
      redraw();
      return;
    }
    if (check.missing || check.otherSize) status.classList.add('irp-flagged');
    irpBlobs.useFolder(picked);
    note.firstChild.textContent = 'Pair files are read from ' + (picked.folder || 'the opened folder') + ' as the views need them. ';
    document.body.dataset.captureFolder = 'open';
    redraw();
  });
})();
