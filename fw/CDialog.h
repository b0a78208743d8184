// CDialog: modal and modeless dialogs from dialog templates, with data exchange (DDX_Control).
#pragma once

#include "fw/CWnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

    BOOL m_bSaveAndValidate;   // TRUE: controls to data; FALSE: data to controls
    CWnd* m_pDlgWnd;
};

// Attaches dialog control id to control (subclassing it, so control's message map gets its
// messages) the first time; later exchanges leave an attached control alone.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog modally; its EndDialog code, or -1 if the dialog could not be made. A
    // template at 0, 0 without DS_CENTER is centred in the screen's work area after OnInitDialog.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless, owned by owner; it is shown only if its template says so.
    BOOL Create(UINT templateId, CWnd* owner = nullptr);
    // Ends a modal dialog; a modeless one is only hidden, as the system does.
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The base runs the data exchange (UpdateData(FALSE)) and returns TRUE.
    virtual BOOL OnInitDialog();
    // Command IDOK: UpdateData(TRUE), then EndDialog(IDOK).
    virtual void OnOK();
    // Command IDCANCEL: EndDialog(IDCANCEL).
    virtual void OnCancel();

    // Gives keyboard input for the dialog and its controls the dialog keys (Tab, Enter, Escape).
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL CreateFromTemplate(HWND owner);
    void RunModalLoop();
    void CentreInWorkArea();

    UINT m_templateId;
    CWnd* m_pParentWnd;
    bool m_inModalLoop = false;
    bool m_endModal = false;
    bool m_centreOnInit = false;
    INT_PTR m_modalResult = -1;
};
