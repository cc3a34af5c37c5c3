// The top bar's "联系客服" button and the dialog it opens.
import { useState } from 'react';

import { SupportIcon } from '../ui/icons';
import { SupportDialog } from './SupportDialog';
import './support.css';

/**
 * Opens the support dialog modally, clearing an earlier picture failure;
 * when the dialog closes the focus returns to this button.
 */
export function SupportButton() {
  const [open, setOpen] = useState(false);
  const [pictureFailed, setPictureFailed] = useState(false);
  return (
    <>
      <button
        type="button"
        className="btn btn-ghost support-button"
        aria-haspopup="dialog"
        onClick={() => {
          setPictureFailed(false);
          setOpen(true);
        }}
      >
        <SupportIcon />
        联系客服
      </button>
      <SupportDialog
        open={open}
        onClose={() => setOpen(false)}
        pictureFailed={pictureFailed}
        onPictureError={() => setPictureFailed(true)}
      />
    </>
  );
}
