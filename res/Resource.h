// Resource ids of the monitor: dialog templates, the application icon and the controls on them.
#pragma once

// Dialog templates.
#define IDD_MONITOR_DIALOG 102
#define IDD_TAB_PAGE_ONE   130
#define IDD_TAB_PAGE_TWO   131

// Application icon group.
#define IDR_MAINFRAME 128

// Controls of the main dialog.
#define IDC_TABS    1000
#define IDC_RUNSTOP 1010
#define IDC_TEST    1012
#define IDC_QUIT    1013
#define IDC_EXIT    1014

// Chart placeholders of both pages, numbered in reading order (left to right, top to bottom).
// Their ids are not in that order, and 1010, 1012, 1013 and 1014 repeat the ids of the main
// dialog's buttons: the pages are separate dialogs, so the repeats do not collide.
#define IDC_CHART_PLACE_1  1007
#define IDC_CHART_PLACE_2  1011
#define IDC_CHART_PLACE_3  1008
#define IDC_CHART_PLACE_4  1009
#define IDC_CHART_PLACE_5  1010
#define IDC_CHART_PLACE_6  1012
#define IDC_CHART_PLACE_7  1013
#define IDC_CHART_PLACE_8  1014
#define IDC_CHART_PLACE_9  1015
#define IDC_CHART_PLACE_10 1016
#define IDC_CHART_PLACE_11 1017
#define IDC_CHART_PLACE_12 1018
#define IDC_CHART_PLACE_13 1019
#define IDC_CHART_PLACE_14 1020
#define IDC_CHART_PLACE_15 1021
#define IDC_CHART_PLACE_16 1022
