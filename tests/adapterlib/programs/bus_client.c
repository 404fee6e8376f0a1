/* A plain C program driving the adapter library, as a C user of it would: no Qt, no application
 * object. Connects to the channel in argv[1] (4 or 6) on whatever QDM2600_BEX_CAN_BUS names, then
 * follows commands on stdin, one a line, answering each on stdout:
 *   send <id hex> <ide> <rtr> <dlc> <16 hex digits>   ->  sent <result>
 *   recv <attempts>                                    ->  frame <id hex> <ide> <rtr> <dlc> <16 hex digits> | none
 *   block        a thread of its own waits in CAN_Receive_Block until the process ends
 *   quit         returns from main without disconnecting
 * Prints "connected <result>" first. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    uint16_t IDE;
    uint16_t gap;
    uint32_t ID;
    uint16_t DLC;
    uint8_t Data[8];
    uint16_t RTR;
} CAN_Message;

int CAN_Connect(int channel);
int CAN_Receive_Block(CAN_Message* message);
int CAN_SetCANSendMessage(const CAN_Message* message);

static void* receiveForever(void* unused)
{
    CAN_Message message;
    (void)unused;
    for (;;)
        CAN_Receive_Block(&message);
    return NULL;
}

static int parseData(const char* hex, uint8_t data[8])
{
    for (int i = 0; i < 8; ++i) {
        unsigned byte = 0;
        if (sscanf(hex + 2 * i, "%2x", &byte) != 1)
            return 0;
        data[i] = (uint8_t)byte;
    }
    return 1;
}

int main(int argc, char** argv)
{
    char line[256];
    if (argc != 2)
        return 2;
    printf("connected %d\n", CAN_Connect(atoi(argv[1])));
    fflush(stdout);
    while (fgets(line, sizeof line, stdin) != NULL) {
        CAN_Message message;
        unsigned id = 0, ide = 0, rtr = 0, dlc = 0;
        int attempts = 0;
        char hex[17] = {0};
        memset(&message, 0, sizeof message);
        if (sscanf(line, "send %x %u %u %u %16s", &id, &ide, &rtr, &dlc, hex) == 5 && parseData(hex, message.Data)) {
            message.ID = id;
            message.IDE = (uint16_t)ide;
            message.RTR = (uint16_t)rtr;
            message.DLC = (uint16_t)dlc;
            printf("sent %d\n", CAN_SetCANSendMessage(&message));
        } else if (sscanf(line, "recv %d", &attempts) == 1) {
            int got = 0;
            while (!got && attempts-- > 0)
                got = CAN_Receive_Block(&message);
            if (got) {
                printf("frame %X %u %u %u ", (unsigned)message.ID, message.IDE, message.RTR, message.DLC);
                for (int i = 0; i < 8; ++i)
                    printf("%02X", message.Data[i]);
                printf("\n");
            } else {
                printf("none\n");
            }
        } else if (strncmp(line, "block", 5) == 0) {
            pthread_t thread;
            pthread_create(&thread, NULL, receiveForever, NULL);
            pthread_detach(thread);
            printf("blocking\n");
        } else if (strncmp(line, "quit", 4) == 0) {
            return 0;
        } else {
            printf("unknown command\n");
        }
        fflush(stdout);
    }
    return 0;
}
