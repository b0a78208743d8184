// Resource ids of the layer's test programs.
#pragma once

#define IDD_DEMO 100          // modal, at 0, 0: centred by the layer
#define IDD_PLACED 101        // modal, placed by its template, not visible until the first idle
#define IDD_PAGE 102          // modeless owned popup page

#define IDC_DEMO_TABS 1000
#define IDC_DEMO_BUTTON 1001
#define IDC_PAGE_FRAME 1007
