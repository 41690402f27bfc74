/* The plain reference of the tool's --version (cli_bench): a C program that prints one line. */
#include <stdio.h>

int main(void)
{
    return puts("gebruikersbeheer-cli " GB_VERSION) < 0;
}
