/* A C program on the installed library: prints the library's version; with an argument, connects
   CAN1 on whatever QDM2600_BEX_CAN_BUS names (exit status 2 when refused). */
#include <QDM2600_BEX_CAN.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    (void)argv;
    int major = 0, minor = 0;
    struct CAN_Message message = {0};
    (void)message;
    if (CAN_Get_DLL_Version(&major, &minor) != 1)
        return 1;
    printf("%d.%d\n", major, minor);
    if (argc > 1)
        return CAN_Connect(kChannelCan1) == 1 ? 0 : 2;
    return sizeof(CAN_Message) == 20 && kChannelCan1 == 4 ? 0 : 1;
}
