// Resource numbers and control numbers of Brevado. The control numbers are also
// what the test driver uses to find the controls.
#pragma once

// Icons: the program icon comes first, so the shell shows it for the program file.
#define IDI_TREFOIL 1
#define IDI_GREEN_QUESTION 2

// Cursors.
#define IDC_POINTING_HAND 101
#define IDC_LARGE_X 102

// Pictures stored in the program.
#define IDR_BACK_PICTURE 201 // JPEG data (RCDATA)
#define IDB_PIC_ICON 202     // bitmap

// Controls of the game window Form1.
#define ID_PLAY 1001
#define ID_RESET 1002
#define ID_ABOUT 1003
#define ID_EXIT 1004
#define ID_PIC1 1005
#define ID_PIC2 1006
#define ID_PIC3 1007
#define ID_A 1008
#define ID_B 1009
#define ID_C 1010
#define ID_MESSAGE 1011
#define ID_SHAPE1 1012
#define ID_LABEL1 1013
#define ID_MONEY 1014

// Controls of the About box frmAbout.
#define ID_PIC_ICON 1101
#define ID_LBL_TITLE 1102
#define ID_LBL_VERSION 1103
#define ID_LBL_DESCRIPTION 1104
#define ID_LINE1 1105
#define ID_LBL_DISCLAIMER 1106
#define ID_CMD_OK 1107
