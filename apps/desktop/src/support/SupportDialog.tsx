// The customer-support dialog: the QR code to scan with WeChat.
import { Dialog } from '../ui/Dialog';
import { SUPPORT_PICTURE_ADDRESS } from './supportPicture';
import './support.css';

export interface SupportDialogProps {
  open: boolean;
  onClose: () => void;
  /** The picture failed to load; the opener clears it at every opening. */
  pictureFailed: boolean;
  onPictureError: () => void;
}

/**
 * The modal "联系客服" with the close button "关闭客服二维码": the scan text,
 * the picture "客服微信二维码" and a note under it; when the picture fails,
 * only "客服二维码暂未提供，请稍后再试。". Every opening renders a new picture
 * element, so the picture is asked for again.
 */
export function SupportDialog({ open, onClose, pictureFailed, onPictureError }: SupportDialogProps) {
  return (
    <Dialog open={open} title="联系客服" closeLabel="关闭客服二维码" className="support-dialog" onClose={onClose}>
      {pictureFailed ? (
        <p className="support-text">客服二维码暂未提供，请稍后再试。</p>
      ) : (
        <>
          <p className="support-text">使用微信扫描下方二维码，添加客服咨询</p>
          <img
            className="support-picture"
            src={SUPPORT_PICTURE_ADDRESS}
            alt="客服微信二维码"
            width={226}
            height={226}
            onError={onPictureError}
          />
          <p className="support-note">添加时请备注团队名称，方便客服尽快为你处理。</p>
        </>
      )}
    </Dialog>
  );
}
