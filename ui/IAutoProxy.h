#pragma once

// The automation object as the main dialog sees it: while one is attached
// (CTarvikAppDlg::SetAutoProxy), the dialog refuses to close ("Cannot
// exit"); when the dialog goes first, it tells the object so that the
// object stops reaching for the model.
class IAutoProxy {
public:
    virtual ~IAutoProxy() = default;
    // The dialog and its model are being destroyed.
    virtual void OnDialogDestroyed() = 0;
};
