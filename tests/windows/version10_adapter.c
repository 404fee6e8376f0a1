/* A stand-in for another maker's QDM2600_BEX_CAN.dll, built apart from our library: it exports the
 * 11 functions by name, reports version 1.0 and appends the name of every call to the file named
 * by QDM2600_BEX_CAN_TEST_LOG. Put in place of our DLL, it shows that the program binds by name. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static int logged(const char* function, int result)
{
    const char* path = getenv("QDM2600_BEX_CAN_TEST_LOG");
    FILE* log = path != NULL ? fopen(path, "a") : NULL;
    if (log != NULL) {
        fprintf(log, "%s\n", function);
        fclose(log);
    }
    return result;
}

int CAN_Get_DLL_Version(int* major, int* minor)
{
    *major = 1;
    *minor = 0;
    return logged(__func__, 1);
}

int CAN_Connect(int channel) { return logged(__func__, channel == 4 || channel == 6); }
int CAN_Disconnect(void) { return logged(__func__, 1); }
int CAN_ReadFWVersion(uint8_t* version)
{
    *version = 10;
    return logged(__func__, 1);
}
/* No frames: waits as long as a real adapter's empty FIFO would. */
int CAN_Receive_Block(void* message)
{
    (void)message;
    Sleep(100);
    return 0;
}
int CAN_SetCANSendMessage(const void* message) { return logged(__func__, message != NULL); }
int CAN_SetCANSpeed(unsigned int code) { return logged(__func__, code <= 15); }
int CAN_SetCANFilter(const void* filter) { return logged(__func__, filter != NULL); }
int CAN_SetCANStopTransmit(void) { return logged(__func__, 1); }
int CAN_SetCANClearReceiveFIFO(void) { return logged(__func__, 1); }
int CAN_GetCANErrorCode(uint8_t* code)
{
    *code = 0;
    return logged(__func__, 1);
}
