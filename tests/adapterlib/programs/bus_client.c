/* A plain C program driving the adapter library, as a C user of it would: no Qt, no application
 * object. Connects to the channel in argv[1] (4 or 6) on whatever QDM2600_BEX_CAN_BUS names, then
 * follows commands on stdin, one a line, answering each on stdout:
 *   send <id hex> <ide> <rtr> <dlc> <16 hex digits>   ->  sent <result>
 *   recv <attempts>                                    ->  frame <id hex> <ide> <rtr> <dlc> <16 hex digits> | none
 *   block        a thread of its own waits in CAN_Receive_Block until the process ends
 *   flood        a thread of its own sends sequenced frames without pause until the process ends
 *   burst <n>    sends n sequenced frames (ID 100, DLC 8, the sequence number little-endian) and
 *                disconnects at once                   ->  burst <each send's result, one digit each>
 *   speeds <n>   n times rate code 12, 5 ms apart       ->  speeds <how many gave 1>
 *   storm <n>    n times what a window's Open and Close do: connect, rate code 12, three sends,
 *                disconnect                            ->  stormed <how many connects gave 1>
 *   connect      ->  connected <result>
 *   disconnect   ->  disconnected <result>
 *   quit         returns from main without disconnecting
 * Prints "connected <result>" first. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    uint16_t IDE;
    uint16_t gap;
    uint32_t ID;
    uint16_t DLC;
    uint8_t Data[8];
    uint16_t RTR;
} CAN_Message;

int CAN_Connect(int channel);
int CAN_Disconnect(void);
int CAN_Receive_Block(CAN_Message* message);
int CAN_SetCANSendMessage(const CAN_Message* message);
int CAN_SetCANSpeed(int code);

static CAN_Message sequencedFrame(uint32_t id, uint64_t* sequence)
{
    CAN_Message message;
    memset(&message, 0, sizeof message);
    message.ID = id;
    message.DLC = 8;
    for (int i = 0; i < 8; ++i)
        message.Data[i] = (uint8_t)(*sequence >> (8 * i));
    ++*sequence;
    return message;
}

static void* sendForever(void* unused)
{
    uint64_t sequence = 0;
    (void)unused;
    for (;;) {
        CAN_Message message = sequencedFrame(0x555, &sequence);
        CAN_SetCANSendMessage(&message);
    }
    return NULL;
}

static void sleepMs(long ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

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
    int channel = 0;
    uint64_t sequence = 0;
    if (argc != 2)
        return 2;
    channel = atoi(argv[1]);
    printf("connected %d\n", CAN_Connect(channel));
    fflush(stdout);
    while (fgets(line, sizeof line, stdin) != NULL) {
        CAN_Message message;
        unsigned id = 0, ide = 0, rtr = 0, dlc = 0;
        int attempts = 0, count = 0;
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
        } else if (strncmp(line, "flood", 5) == 0) {
            pthread_t thread;
            pthread_create(&thread, NULL, sendForever, NULL);
            pthread_detach(thread);
            printf("flooding\n");
        } else if (sscanf(line, "burst %d", &count) == 1 && count > 0 && count < 200) {
            char results[200];
            for (int i = 0; i < count; ++i) {
                message = sequencedFrame(0x100, &sequence);
                results[i] = (char)('0' + CAN_SetCANSendMessage(&message));
            }
            results[count] = '\0';
            CAN_Disconnect();
            printf("burst %s\n", results);
        } else if (sscanf(line, "speeds %d", &count) == 1) {
            int ones = 0;
            for (int i = 0; i < count; ++i) {
                ones += CAN_SetCANSpeed(12) == 1;
                sleepMs(5);
            }
            printf("speeds %d\n", ones);
        } else if (sscanf(line, "storm %d", &count) == 1) {
            int ones = 0;
            for (int i = 0; i < count; ++i) {
                ones += CAN_Connect(channel) == 1;
                CAN_SetCANSpeed(12);
                for (int j = 0; j < 3; ++j) {
                    message = sequencedFrame(0x200, &sequence);
                    CAN_SetCANSendMessage(&message);
                }
                CAN_Disconnect();
            }
            printf("stormed %d\n", ones);
        } else if (strncmp(line, "connect", 7) == 0) {
            printf("connected %d\n", CAN_Connect(channel));
        } else if (strncmp(line, "disconnect", 10) == 0) {
            printf("disconnected %d\n", CAN_Disconnect());
        } else if (strncmp(line, "quit", 4) == 0) {
            return 0;
        } else {
            printf("unknown command\n");
        }
        fflush(stdout);
    }
    return 0;
}
