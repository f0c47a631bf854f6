#pragma once

// Resources of the Windows program, shared by quorvane.rc and the code.
#define IDI_QUORVANE 1
#define IDD_SETTINGS 100
#define IDC_INTERVAL 101
#define IDC_INTERVAL_VALUE 102
#define IDC_PAUSE 103
#define IDC_PAUSE_VALUE 104
#define IDC_SQUARE 105
#define IDC_SQUARE_VALUE 106
#define IDC_SQUARE_AUTO 107
