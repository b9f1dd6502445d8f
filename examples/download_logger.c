/* download_logger: identify a data logger on a serial port, read its information and download its readings
 * through the device library, loaded by name at run time.
 *
 * Build (the library's public header in library/include; libdl for dlopen):
 *
 *     cc -std=c11 -Wall -Wextra -I library/include examples/download_logger.c -ldl -o download_logger
 *
 * Run with the folder of libKXAPI32A.so on the loader's path, giving the serial port number and, to save the
 * time of trying every device type, the logger's device type:
 *
 *     LD_LIBRARY_PATH=build/release/lib ./download_logger 1 4
 *
 * (scripts/run-program.sh builds the library into build/release/lib). Port N is /dev/ttyS<N-1> unless the library's
 * settings map it elsewhere (the `Ports` key of the machine's settings, value "COM<N>"; see README.md). The program
 * prints what it read and exits with 0, or prints the library's error and exits with 1 (2 for a bad command line).
 * Every record it hands to the library is its own: it allocates each one, sets its size and frees it afterwards. */
#include "kxapi32a.h"

#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The library's functions this program calls, resolved by name. __typeof__ takes each pointer's type from
 * the public header's declaration, so that a wrong signature cannot slip in. */
struct Library {
    void* module;
    __typeof__(&Kestralogix_CreateDevice) CreateDevice;
    __typeof__(&Kestralogix_CloseDevice) CloseDevice;
    __typeof__(&Kestralogix_InitSerialConnection) InitSerialConnection;
    __typeof__(&Kestralogix_SetIdentifyOrder) SetIdentifyOrder;
    __typeof__(&Kestralogix_GetLastError) GetLastError;
    __typeof__(&Kestralogix_GetLastErrorContext) GetLastErrorContext;
    __typeof__(&Kestralogix_GetVersionInfo) GetVersionInfo;
    __typeof__(&Kestralogix_GetAboutInfo) GetAboutInfo;
    __typeof__(&Kestralogix_GetInfo) GetInfo;
    __typeof__(&Kestralogix_GetReadingsEx) GetReadingsEx;
};

/* Resolves one name into the function pointer at `slot` (copied, the POSIX way of turning dlsym's answer into a
 * function pointer); 0, with a message, when the library does not export it. */
static int Resolve(void* module, const char* name, void* slot) {
    void* address = dlsym(module, name);
    if (address == NULL) {
        fprintf(stderr, "download_logger: the library exports no %s\n", name);
        return 0;
    }
    memcpy(slot, &address, sizeof address);
    return 1;
}

static int LoadLibrary(struct Library* library) {
    memset(library, 0, sizeof *library);
    library->module = dlopen("libKXAPI32A.so", RTLD_NOW | RTLD_LOCAL);
    if (library->module == NULL) {
        fprintf(stderr, "download_logger: cannot load the device library: %s\n", dlerror());
        return 0;
    }
    void* m = library->module;
    if (Resolve(m, "Kestralogix_CreateDevice", &library->CreateDevice) &&
        Resolve(m, "Kestralogix_CloseDevice", &library->CloseDevice) &&
        Resolve(m, "Kestralogix_InitSerialConnection", &library->InitSerialConnection) &&
        Resolve(m, "Kestralogix_SetIdentifyOrder", &library->SetIdentifyOrder) &&
        Resolve(m, "Kestralogix_GetLastError", &library->GetLastError) &&
        Resolve(m, "Kestralogix_GetLastErrorContext", &library->GetLastErrorContext) &&
        Resolve(m, "Kestralogix_GetVersionInfo", &library->GetVersionInfo) &&
        Resolve(m, "Kestralogix_GetAboutInfo", &library->GetAboutInfo) &&
        Resolve(m, "Kestralogix_GetInfo", &library->GetInfo) &&
        Resolve(m, "Kestralogix_GetReadingsEx", &library->GetReadingsEx)) {
        return 1;
    }
    dlclose(library->module);
    library->module = NULL;
    return 0;
}

/* What the progress callback keeps between calls. */
struct Progress {
    int gaveUp; /* the line failed on every attempt and the callback said not to start again */
};

/* The library asks this while it works. Code 2 asks whether to start the attempts of a failed exchange again:
 * answering 0 every time would retry a line without a logger for ever, so this program gives up at once.
 * Every other code reports progress; 0 lets the work go on. */
static int32_t OnProgress(uint32_t code, uintptr_t value, uintptr_t userData) {
    struct Progress* progress = (struct Progress*)userData;
    (void)value;
    if (code == KX_PROGRESS_RETRY) {
        progress->gaveUp = 1;
        return 1;
    }
    return 0;
}

/* Prints why the named call failed: the library's code and its context text. */
static void PrintError(const struct Library* library, DeviceHandle* handle, const struct Progress* progress,
                       const char* call) {
    char context[128];
    const uint32_t code = library->GetLastError(handle);
    if (library->GetLastErrorContext(handle, context, sizeof context) == NULL) {
        context[0] = '\0';
    }
    fprintf(stderr, "download_logger: %s failed: error 0x%08" PRIX32 "%s%s%s\n", call, code,
            context[0] != '\0' ? " (" : "", context, context[0] != '\0' ? ")" : "");
    if (progress->gaveUp) {
        fprintf(stderr, "download_logger: the logger stopped answering\n");
    }
}

/* A zeroed record of `size` bytes with its size in its first u32; NULL when memory runs out. */
static void* NewRecord(uint32_t size) {
    void* record = calloc(1, size);
    if (record != NULL) {
        memcpy(record, &size, sizeof size);
    }
    return record;
}

/* The size of the device type's own information record (the `display` argument of Kestralogix_GetInfo). */
static uint32_t DisplayRecordSize(uint32_t deviceType) {
    switch (deviceType) {
    case 1:
        return 36;
    case 2:
        return 2132;
    case 3:
    case 4:
        return 52;
    case 5:
    case 9:
    case 11:
        return 1178;
    case 7:
        return 46;
    case 10:
        return 60;
    default:
        return 34;
    }
}

static uint16_t LoadU16(const uint8_t* at) {
    uint16_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

/* Prints a text the library gave (zero-terminated, at most `width` bytes, code page 1252) as UTF-8. The
 * characters of code page 1252 from 0xA0 on are those of Unicode with the same numbers, which is all that
 * loggers' names and units use (the degree sign is 0xB0); the few between 0x80 and 0x9F are shown as '?'. */
static void PrintText(const char* text, size_t width) {
    for (size_t i = 0; i < width && text[i] != '\0'; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            putchar(c);
        } else if (c < 0xA0) {
            putchar('?');
        } else {
            putchar(0xC0 | c >> 6);
            putchar(0x80 | (c & 0x3F));
        }
    }
}

static void PrintTime(const char* label, const KxDateTime* time) {
    printf("%s%04u-%02u-%02u %02u:%02u:%02u\n", label, (unsigned)time->year, (unsigned)time->month, (unsigned)time->day,
           (unsigned)time->hour, (unsigned)time->minute, (unsigned)time->second);
}

/* The records of one information read: each allocated by this program, each with its size. The channel
 * argument is an array of pointers, one to each channel record. */
struct Information {
    uint8_t* information;
    uint8_t* memory;
    KxDownloadRecord* download;
    uint8_t* timing;
    uint8_t* display;
    uint8_t* channelRecords[KX_MOST_CHANNELS];
};

static void FreeInformation(struct Information* info) {
    free(info->information);
    free(info->memory);
    free(info->download);
    free(info->timing);
    free(info->display);
    for (unsigned n = 0; n < KX_MOST_CHANNELS; ++n) {
        free(info->channelRecords[n]);
    }
    memset(info, 0, sizeof *info);
}

static int NewInformation(struct Information* info, uint32_t deviceType) {
    memset(info, 0, sizeof *info);
    info->information = NewRecord(KX_INFORMATION_RECORD_SIZE);
    info->memory = NewRecord(KX_MEMORY_RECORD_SIZE);
    info->download = NewRecord(KX_DOWNLOAD_RECORD_SIZE);
    info->timing = NewRecord(KX_TIMING_RECORD_SIZE);
    info->display = NewRecord(DisplayRecordSize(deviceType));
    int made = info->information != NULL && info->memory != NULL && info->download != NULL && info->timing != NULL &&
               info->display != NULL;
    for (unsigned n = 0; n < KX_MOST_CHANNELS; ++n) {
        info->channelRecords[n] = NewRecord(KX_CHANNEL_RECORD_SIZE);
        made = made && info->channelRecords[n] != NULL;
        if (info->channelRecords[n] != NULL) {
            /* Every kind slot asks for its limits in degrees Celsius. */
            for (unsigned slot = 0; slot < 16; ++slot) {
                const uint16_t celsius = 1;
                memcpy(info->channelRecords[n] + KX_CHANNEL_SLOTS_OFFSET + KX_CHANNEL_SLOT_SIZE * slot + 2, &celsius,
                       sizeof celsius);
            }
        }
    }
    if (!made) {
        FreeInformation(info);
    }
    return made;
}

/* Downloads every reading of one channel, with its status and time, in degrees Celsius, and prints them. */
static int DownloadChannel(const struct Library* library, DeviceHandle* handle, const struct Progress* progress,
                           uint32_t channel, uint32_t readingCount) {
    uint8_t* entries = calloc(readingCount, KX_READINGS_KIND2_ENTRY_SIZE);
    if (entries == NULL) {
        fprintf(stderr, "download_logger: no memory for %" PRIu32 " readings\n", readingCount);
        return 0;
    }
    KxReadingsRecord record;
    memset(&record, 0, sizeof record);
    record.size = sizeof record;
    record.timedScale = 1; /* Celsius */
    record.timedEntries = entries;
    /* Readings 0 to readingCount - 1, both included: exactly as many as the array holds, even should the
     * logger have logged another one since the information was read. */
    if (library->GetReadingsEx(handle, 2, &record, channel, 0, readingCount - 1, 0) == 0) {
        PrintError(library, handle, progress, "Kestralogix_GetReadingsEx");
        free(entries);
        return 0;
    }
    printf("  %" PRIu32 " readings, temperatures in scale %u (1 Celsius)\n", record.count, (unsigned)record.timedScale);
    for (uint32_t i = 0; i < record.count && i < readingCount; ++i) {
        const uint8_t* entry = entries + (size_t)i * KX_READINGS_KIND2_ENTRY_SIZE;
        double value;
        KxDateTime time;
        memcpy(&value, entry, sizeof value);
        const uint16_t status = LoadU16(entry + 8);
        memcpy(&time, entry + 10, sizeof time);
        printf("  %5" PRIu32 "  %04u-%02u-%02u %02u:%02u:%02u  ", i, (unsigned)time.year, (unsigned)time.month,
               (unsigned)time.day, (unsigned)time.hour, (unsigned)time.minute, (unsigned)time.second);
        if ((status & 0xC000u) != 0) {
            printf("no value");
        } else {
            printf("%.2f", value);
        }
        printf("  status 0x%04X\n", (unsigned)status);
    }
    free(entries);
    return 1;
}

/* Everything the program does with the logger on the open handle; 1 when all of it worked. */
static int ReadLogger(const struct Library* library, DeviceHandle* handle, const struct Progress* progress) {
    /* The version record: the device type the library identified, and the logger's version. */
    uint8_t version[KX_VERSION_RECORD_SIZE] = {0};
    const uint32_t versionSize = KX_VERSION_RECORD_SIZE;
    memcpy(version, &versionSize, sizeof versionSize);
    if (library->GetVersionInfo(handle, version) == 0) {
        PrintError(library, handle, progress, "Kestralogix_GetVersionInfo");
        return 0;
    }
    uint32_t deviceType;
    memcpy(&deviceType, version + 4, sizeof deviceType);
    printf("device type %" PRIu32 ", version %u.%u\n", deviceType, (unsigned)LoadU16(version + 8),
           (unsigned)LoadU16(version + 10));

    KxAboutRecord about;
    memset(&about, 0, sizeof about);
    about.size = sizeof about;
    if (library->GetAboutInfo(handle, &about, 0) == 0) {
        PrintError(library, handle, progress, "Kestralogix_GetAboutInfo");
        return 0;
    }
    printf("serial number: ");
    PrintText(about.serial, sizeof about.serial);
    printf("\ndescription: ");
    PrintText(about.description, sizeof about.description);
    printf("\n");

    struct Information info;
    if (!NewInformation(&info, deviceType)) {
        fprintf(stderr, "download_logger: no memory for the information records\n");
        return 0;
    }
    if (library->GetInfo(handle, info.information, info.memory, info.download, KX_MOST_CHANNELS, info.channelRecords,
                         info.timing, info.display, 0) == 0) {
        PrintError(library, handle, progress, "Kestralogix_GetInfo");
        FreeInformation(&info);
        return 0;
    }
    printf("model: ");
    PrintText((const char*)info.information + KX_INFORMATION_LONG_NAME_OFFSET, 64);
    printf("\n");
    const KxDownloadRecord* download = info.download;
    printf("readings held: %" PRIu32 " per channel, every %" PRIu32 " s\n", download->readingCount, download->interval);
    if (download->readingCount > 0) {
        PrintTime("first reading: ", &download->firstReading);
    }

    int downloaded = 1;
    for (uint32_t n = 0; n < KX_MOST_CHANNELS && downloaded; ++n) {
        const uint8_t* channel = info.channelRecords[n];
        if (LoadU16(channel + KX_CHANNEL_KIND_OFFSET) == 0) {
            continue; /* no channel here */
        }
        printf("channel %" PRIu32 ": name \"", n);
        PrintText((const char*)channel + KX_CHANNEL_NAME_OFFSET, 40);
        printf("\", unit \"");
        PrintText((const char*)channel + KX_CHANNEL_UNIT_OFFSET, 8);
        printf("\", kind %u%s\n", (unsigned)LoadU16(channel + KX_CHANNEL_KIND_OFFSET),
               (LoadU16(channel + KX_CHANNEL_FLAGS_OFFSET) & 1u) != 0 ? ", logged" : "");
        if ((download->channelMask >> n & 1u) != 0 && download->readingCount > 0) {
            downloaded = DownloadChannel(library, handle, progress, n, download->readingCount);
        }
    }
    FreeInformation(&info);
    return downloaded;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: download_logger PORT [DEVICE-TYPE]\n");
        return 2;
    }
    char* end = NULL;
    const unsigned long port = strtoul(argv[1], &end, 10);
    if (*end != '\0' || port == 0 || port > 0xFFFF) {
        fprintf(stderr, "download_logger: bad port number %s\n", argv[1]);
        return 2;
    }
    uint32_t deviceType = 0;
    if (argc == 3) {
        const unsigned long type = strtoul(argv[2], &end, 10);
        if (*end != '\0' || type == 0 || type > 0xFFFF) {
            fprintf(stderr, "download_logger: bad device type %s\n", argv[2]);
            return 2;
        }
        deviceType = (uint32_t)type;
    }

    struct Library library;
    if (!LoadLibrary(&library)) {
        return 1;
    }
    DeviceHandle* handle = library.CreateDevice();
    if (handle == NULL) {
        fprintf(stderr, "download_logger: Kestralogix_CreateDevice failed: out of memory\n");
        dlclose(library.module);
        return 1;
    }
    struct Progress progress = {0};
    int ok = 1;
    if (library.InitSerialConnection(handle, (uint16_t)port, OnProgress, (uintptr_t)&progress) == 0) {
        PrintError(&library, handle, &progress, "Kestralogix_InitSerialConnection");
        ok = 0;
    }
    if (ok && deviceType != 0 && library.SetIdentifyOrder(handle, &deviceType, 1) == 0) {
        PrintError(&library, handle, &progress, "Kestralogix_SetIdentifyOrder");
        ok = 0;
    }
    if (ok) {
        ok = ReadLogger(&library, handle, &progress);
    }
    library.CloseDevice(handle);
    dlclose(library.module);
    return ok ? 0 : 1;
}
