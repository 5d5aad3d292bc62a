// Resource and control numbers of the setup program.
#pragma once

#define IDD_WELCOME 400
#define IDD_FOLDER 401
#define IDD_COPY 420
#define IDD_FINISH 421

#define IDI_TOLVANE 710

// Shared by the pages.
#define IDC_EXIT 500
#define IDC_BACK 501
#define IDC_NEXT 502
#define IDC_SEPARATOR 402

#define IDC_WARNING 405

#define IDC_BROWSE 503
#define IDC_FOLDER_PROMPT 403
#define IDC_INSTALL_PATH 550
#define IDC_START_MENU 800
#define IDC_DESKTOP_LINKS 801

#define IDC_CANCEL_DONE 504
#define IDC_PROGRESS 423
#define IDC_PROGRESS_SPARE 424
#define IDC_PROGRESS_TEXT 552
#define IDC_READY_TEXT 551

#define IDC_FINISH_TEXT 422
#define IDC_REBOOT_TEXT 480
#define IDC_REBOOT_NOW 540
#define IDC_REBOOT_LATER 541

// The copy page sends itself this to start copying.
#define WM_START_COPY (WM_USER + 1)
