#pragma once

// Resource numbers of the Windows desktop program, shared by its .rc files and its
// code (plain macros: windres reads this file too).

#define KXRA_IDD_PASSWORD 102
#define KXRA_IDI_APPLICATION 128
#define KXRA_IDD_FIRST_USE 140
#define KXRA_IDD_USER_FORMAT 106
#define KXRA_IDD_TRAY 103
#define KXRA_IDM_TRAY 104
#define KXRA_IDD_AUTORUN_SETTINGS 105
#define KXRA_IDD_AUTOLOGIN_PC 161
#define KXRA_IDD_AUTOLOGIN_DRIVES 162
#define KXRA_IDD_PIN_UNLOCK 154
// The previous-password question of an interrupted change, and its controls.
#define KXRA_IDD_PREVIOUS_PASSWORD 30000
#define KXRA_IDC_PREVIOUS_LABEL 30001
#define KXRA_IDC_PREVIOUS_EDIT 30002
