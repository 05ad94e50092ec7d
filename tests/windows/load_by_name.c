/* load_by_name.c -- loads each DLL named on its command line by bare name, as Windows searches
 * for one: shows that a planted library is found and run where nothing guards the search */
#include <windows.h>

int main(int argc, char **argv)
{
    int i;

    for (i = 1; i < argc; i++)
        LoadLibraryA(argv[i]);
    return 0;
}
