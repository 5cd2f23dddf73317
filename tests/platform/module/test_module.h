// Identifiers of the loader tests' module.
#define IDS_PLAIN 1
#define IDS_ESCAPES 2
#define IDS_LONG 300
#define IDD_SAMPLE 110
#define IDC_CHOICE (IDD_SAMPLE + 1)
#define IDC_FIELD 112
