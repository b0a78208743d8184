/*
 * Implements the two chart page dialogs; only the second maps IDOK itself.
 */
#include "ui/TabPages.h"

IMPLEMENT_DYNAMIC(CTabPageOne, CDialog)

BEGIN_MESSAGE_MAP(CTabPageOne, CDialog)
END_MESSAGE_MAP()

CTabPageOne::CTabPageOne(CWnd* parent) : CDialog(IDD, parent) {}

void CTabPageOne::DoDataExchange(CDataExchange*) {}

IMPLEMENT_DYNAMIC(CTabPageTwo, CDialog)

BEGIN_MESSAGE_MAP(CTabPageTwo, CDialog)
    ON_COMMAND(IDOK, &CTabPageTwo::OnOkCommand)
END_MESSAGE_MAP()

CTabPageTwo::CTabPageTwo(CWnd* parent) : CDialog(IDD, parent) {}

void CTabPageTwo::DoDataExchange(CDataExchange*) {}

// Being mapped, this takes IDOK before CDialog's own handler, which would end the dialog.
void CTabPageTwo::OnOkCommand() {}
