// Fuzzes the album's movie reader: whatever lies in the album folder as an
// ".mp4" is demuxed and its pictures and AAC sound decoded step by step, as
// the movie player does before pacing them. The input is the file's bytes.
#include "FuzzSupport.h"

#include "WQSDK/player/FFMPEGDecoder.h"
#include "app/playback/album/GxMoviePlayer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader opens files by name: the bytes as an anonymous file.
    const int fd = memfd_create("movie", 0);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    {
        album::MovieReader reader;
        reader.open(QStringLiteral("/proc/self/fd/%1").arg(fd));
        for (int i = 0; i < 4000; ++i) {
            const album::MovieStep step = reader.next();
            if (step.kind == album::MovieStep::Kind::End || step.kind == album::MovieStep::Kind::Error)
                break;
            if (step.kind == album::MovieStep::Kind::Picture
                && (step.width <= 0 || step.height <= 0 || step.width > DECODER_MAX_WIDTH
                    || step.height > DECODER_MAX_HEIGHT
                    || int64_t(step.i420.size()) != I420PictureBytes(step.width, step.height)))
                __builtin_trap();
        }
    }
    close(fd);
    return 0;
}
