#include "quelltar.h"

int main()
{
    quelltar Mydem;
    return 0;
}
