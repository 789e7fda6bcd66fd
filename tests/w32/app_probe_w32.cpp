// A helper of the saver's end-to-end test under Wine (app_end_to_end.sh): what the test needs to
// see or do from inside Windows.
//   probe parent <status file> <stop file>  a window to hold a preview; writes its handle and,
//                                           every 100 ms, its children to the status file; goes
//                                           when the stop file appears
//   probe window                            the cursor, and the saver's full-screen window:
//                                           its style and place
//   probe strings <file>                    the file's string 1 and whether it has an icon
//   probe gone <program> <seconds>          waits until no process of the Wine prefix runs
//                                           the program (its file name); says how many still
//                                           do when the time is up (status 1)
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string localUtf8(const wchar_t* w)
{
    char buf[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, sizeof(buf), nullptr, nullptr);
    return n > 0 ? std::string(buf) : std::string();
}

// ---- parent --------------------------------------------------------------------------------
static const char* localStatus = nullptr;
static const char* localStop = nullptr;

struct ChildInfo {
    int count;
    char text[512];
};

static BOOL CALLBACK localChild(HWND w, LPARAM l)
{
    ChildInfo* info = (ChildInfo*)l;
    wchar_t cls[128] = L"";
    GetClassNameW(w, cls, 128);
    RECT r;
    GetClientRect(w, &r);
    char one[200];
    snprintf(one, sizeof(one), " class=%s size=%ldx%ld visible=%d", localUtf8(cls).c_str(), r.right, r.bottom,
             IsWindowVisible(w) ? 1 : 0);
    if (strlen(info->text) + strlen(one) < sizeof(info->text)) strcat(info->text, one);
    info->count++;
    return TRUE;
}

static void localWriteStatus(HWND w)
{
    ChildInfo info;
    info.count = 0;
    info.text[0] = 0;
    EnumChildWindows(w, localChild, (LPARAM)&info);
    RECT r;
    GetClientRect(w, &r);
    std::string tmp = std::string(localStatus) + ".new";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f) return;
    fprintf(f, "hwnd=%llu client=%ldx%ld children=%d%s\n", (unsigned long long)(UINT_PTR)w, r.right, r.bottom,
            info.count, info.text);
    fclose(f);
    MoveFileExA(tmp.c_str(), localStatus, MOVEFILE_REPLACE_EXISTING);
}

static LRESULT CALLBACK localParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
        case WM_TIMER:
            if (GetFileAttributesA(localStop) != INVALID_FILE_ATTRIBUTES) {
                DestroyWindow(w);
                return 0;
            }
            localWriteStatus(w);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

static int localParent(const char* status, const char* stop)
{
    localStatus = status;
    localStop = stop;
    WNDCLASSW wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = localParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    wc.lpszClassName = L"AshfxProbeParent";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, L"AshfxProbeParent", L"preview parent", WS_POPUP | WS_VISIBLE, 100, 100, 152, 112,
                             nullptr, nullptr, wc.hInstance, nullptr);
    if (!w) return 1;
    localWriteStatus(w);
    SetTimer(w, 1, 100, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// ---- window --------------------------------------------------------------------------------
static int localWindow()
{
    CURSORINFO ci;
    memset(&ci, 0, sizeof(ci));
    ci.cbSize = sizeof(ci);
    GetCursorInfo(&ci);
    printf("cursor=%s ", !(ci.flags & CURSOR_SHOWING) ? "hidden" : ci.hCursor ? "shown" : "none");
    HWND w = FindWindowW(L"WindowsScreenSaverClass", nullptr);
    if (!w) {
        printf("no saver window\n");
        return 1;
    }
    RECT r;
    GetWindowRect(w, &r);
    LONG style = GetWindowLongW(w, GWL_STYLE), ex = GetWindowLongW(w, GWL_EXSTYLE);
    printf("rect=%ld,%ld,%ld,%ld virtual=%d,%d,%d,%d popup=%d child=%d topmost=%d visible=%d\n", r.left, r.top,
           r.right - r.left, r.bottom - r.top, GetSystemMetrics(SM_XVIRTUALSCREEN),
           GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
           GetSystemMetrics(SM_CYVIRTUALSCREEN), (style & WS_POPUP) ? 1 : 0, (style & WS_CHILD) ? 1 : 0,
           (ex & WS_EX_TOPMOST) ? 1 : 0, IsWindowVisible(w) ? 1 : 0);
    return 0;
}

// ---- strings -------------------------------------------------------------------------------
static int localStrings(const char* file)
{
    HMODULE m = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) {
        printf("cannot load %s\n", file);
        return 1;
    }
    wchar_t text[256] = L"";
    int n = LoadStringW(m, 1, text, 256);
    bool icon = FindResourceW(m, MAKEINTRESOURCEW(100), (LPCWSTR)RT_GROUP_ICON) != nullptr;
    printf("string1=%s icon=%d\n", n > 0 ? localUtf8(text).c_str() : "(none)", icon ? 1 : 0);
    FreeLibrary(m);
    return 0;
}

// ---- gone ----------------------------------------------------------------------------------
static int localRunning(const char* program)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    wchar_t name[MAX_PATH] = L"";
    MultiByteToWideChar(CP_UTF8, 0, program, -1, name, MAX_PATH);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    int n = 0;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (!_wcsicmp(entry.szExeFile, name)) n++;
    CloseHandle(snap);
    return n;
}

static int localGone(const char* program, double seconds)
{
    ULONGLONG until = GetTickCount64() + (ULONGLONG)(seconds * 1000.0);
    for (;;) {
        int n = localRunning(program);
        if (n == 0) {
            printf("gone\n");
            return 0;
        }
        if (GetTickCount64() >= until) {
            if (n < 0)
                printf("no process list\n");
            else
                printf("still running: %d\n", n);
            return 1;
        }
        Sleep(50);
    }
}

int main(int argc, char** argv)
{
    if (argc == 4 && !strcmp(argv[1], "parent")) return localParent(argv[2], argv[3]);
    if (argc == 2 && !strcmp(argv[1], "window")) return localWindow();
    if (argc == 3 && !strcmp(argv[1], "strings")) return localStrings(argv[2]);
    if (argc == 4 && !strcmp(argv[1], "gone")) return localGone(argv[2], atof(argv[3]));
    fprintf(stderr, "usage: probe parent <status> <stop> | window | strings <file> | gone <program> <seconds>\n");
    return 2;
}
