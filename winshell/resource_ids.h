// Names and numbers of palmdexw's resources, menu commands and dialog controls.
// Read by the resource compiler and by the C++ code, so it holds only #define lines.
#ifndef PALMDEX_WINSHELL_RESOURCE_IDS_H
#define PALMDEX_WINSHELL_RESOURCE_IDS_H

// Menu and accelerator commands of the main window.
#define IDM_KONFIGURATION 101
#define IDM_EXIT 103
#define IDM_VIEW 201
#define IDM_GENERATE 202
#define IDM_ABOUT 901

// Scan dialog DIALOG_SCAN.
#define IDC_SCAN_START 101  // the command the dialog posts itself to start the build
#define IDC_SCAN_LOG 105    // the progress log

// Settings dialog DIALOG_KONFIG.
#define IDC_PATTERN_FIRST 107  // the eight pattern edits are 107..114
#define IDC_PATTERN_LAST 114
#define IDC_MIN_WORD_LENGTH 115
#define IDC_DATE_OPTION 119

// Index browser DIALOG_ANZEIGE.
#define IDC_SEARCH_TEXT 101
#define IDC_TITLE 102
#define IDC_APPLICATION 103
#define IDC_FILE_NAME 104
#define IDC_EXCERPT 105
#define IDC_WORD_LIST 106
#define IDC_STEP_BACK 107
#define IDC_STEP_FORWARD 108

#endif
