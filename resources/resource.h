// Resource identifiers of Z32BMP.fio, shared by the resource script and the
// code. Plain #defines only: the resource compilers read this file too.
#ifndef Z32BMP_RESOURCE_H
#define Z32BMP_RESOURCE_H

// ---- string table ---------------------------------------------------------
// Format descriptor
#define IDS_FORMAT_NAME 101         // "BMP"
#define IDS_FORMAT_DESCRIPTION 103  // "Windows Bitmap"

// File information dialog
#define IDS_YES 105
#define IDS_NO 106
#define IDS_TYPE_BLACK_WHITE 110
#define IDS_TYPE_16_COLOR 112
#define IDS_TYPE_256_COLOR 113
#define IDS_TYPE_GRAY 114
#define IDS_TYPE_HICOLOR 115
#define IDS_TYPE_TRUE_COLOR 116
#define IDS_FMT_PIXELS_PER_INCH 118  // "%d Pixels/Inch"
#define IDS_FMT_PIXELS_PER_CM 119    // "%d Pixels/Cm"
#define IDS_FMT_KB 120               // "%s KB"
#define IDS_FMT_PIXELS 121           // "%d Pixels"
#define IDS_COMPRESSION_NONE 122
#define IDS_COMPRESSION_RLE 124
#define IDS_FMT_BYTES 125            // "%s Bytes"

// Property list entry names
#define IDS_PROPERTY_PROFILE 126
#define IDS_PROPERTY_V5_HEADER 127

// Settings file (bare name: it lives in the Windows directory) and the help
// file beside the plug-in, shown in its secondary window "d".
#define IDS_SETTINGS_FILE 130  // "VANTOR32.INI"
#define IDS_HELP_FILE 140      // "FIO.HLP>d"

// Message table: the texts that reach the host's error service. 7124 is
// deliberately unused.
#define IDS_NO_GLOBAL_MEMORY 7115
#define IDS_NO_LOCAL_MEMORY 7116
#define IDS_NO_STRING 7117
#define IDS_NO_DIALOG 7118
#define IDS_INVALID_PARAMETER 7119
#define IDS_UNKNOWN_FORMAT 7120
#define IDS_READ_ERROR 7121
#define IDS_WRITE_ERROR 7122
#define IDS_UNSUPPORTED 7123
#define IDS_NO_PALETTE 7125

// ---- dialog templates -------------------------------------------------------
#define IDD_PROPERTIES 104
#define IDD_SAVE_OPTIONS 107

#define IDC_STATIC (-1)

// "Properties" (104): value fields, then the Prev and Next buttons (OK is IDOK).
#define IDC_INFO_DATA_TYPE 121
#define IDC_INFO_WIDTH 122
#define IDC_INFO_HEIGHT 123
#define IDC_INFO_RESOLUTION 124
#define IDC_INFO_IMAGE_SIZE 125
#define IDC_INFO_NAME 126
#define IDC_INFO_FORMAT 127
#define IDC_INFO_COMPRESSION 128
#define IDC_INFO_PREVIEW 129
#define IDC_INFO_FILE_SIZE 130
#define IDC_INFO_READABLE 131
#define IDC_INFO_PREV 201
#define IDC_INFO_NEXT 202

// "BMP Save Options" (107); OK and Cancel are IDOK and IDCANCEL.
#define IDC_SAVE_WINDOWS 31
#define IDC_SAVE_OS2 32
#define IDC_SAVE_NO_COMPRESSION 33
#define IDC_SAVE_RLE 34
#define IDC_SAVE_TYPE_GROUP 141
#define IDC_SAVE_COMPRESSION_GROUP 142
#define IDC_SAVE_HELP 203

// Help topic of the save options dialog.
#define HELP_ID_SAVE_OPTIONS 1201

#endif
