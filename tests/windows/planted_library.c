/* planted_library.c -- a DLL such as a stranger could leave in a track folder: when a program
 * loads it, it appends its own path to planted-library-ran.txt in the working folder */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID unused)
{
    (void)unused;
    if (reason == DLL_PROCESS_ATTACH) {
        char   name[MAX_PATH] = "";
        DWORD  written        = 0;
        HANDLE log            = CreateFileA("planted-library-ran.txt", FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, NULL);

        GetModuleFileNameA(self, name, MAX_PATH);
        WriteFile(log, name, lstrlenA(name), &written, NULL);
        WriteFile(log, "\r\n", 2, &written, NULL);
        CloseHandle(log);
    }
    return TRUE;
}
