// The framework layer over Win32: the one header that system code includes.
#pragma once

#include "fw/Win32.h"

#include "fw/RuntimeClass.h"
#include "fw/MessageMap.h"
#include "fw/Exceptions.h"
#include "fw/CString.h"
#include "fw/CArray.h"
#include "fw/CWnd.h"
#include "fw/CDialog.h"
#include "fw/CTabCtrl.h"
#include "fw/CGdiObject.h"
#include "fw/CDC.h"
#include "fw/CWinApp.h"
