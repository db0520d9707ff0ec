/*
 * Turns samples into a complete MP3 in memory and puts finished bytes on disk in one step. The
 * encoder is configured afresh for each sound and closed automatically on every return path, so no
 * state passes from one sound to the next. Failures are reported as an empty vector or false, and
 * the caller does the logging.
 */
#include "tools/placeholder_sounds/mp3_writer.h"

#include <lame/lame.h>

#include <fstream>
#include <memory>
#include <system_error>

namespace placeholder {

namespace {
struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

Lame make_encoder(int sample_rate) {
    Lame lame(lame_init());
    if (!lame) return nullptr;
    lame_set_in_samplerate(lame.get(), sample_rate);
    lame_set_out_samplerate(lame.get(), sample_rate);
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), 64);
    lame_set_quality(lame.get(), 5);
    // Reserves the leading info frame that encode_mp3 overwrites at the end; the two must be
    // changed together.
    lame_set_bWriteVbrTag(lame.get(), 1);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) return nullptr;
    return lame;
}
}  // namespace

std::vector<unsigned char> encode_mp3(std::span<const int16_t> samples, int sample_rate) {
    Lame lame = make_encoder(sample_rate);
    if (!lame) return {};
    std::vector<short> pcm(samples.begin(), samples.end());
    // LAME's worst case is 1.25 bytes per sample plus 7200, and the further 8192 leaves room for
    // the flush. For 44100 samples that is 55125 + 7200 + 8192 = 70517 bytes.
    std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200 + 8192);
    // The encoder is set to one channel, so the same buffer is passed for left and right.
    int written = lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                                     out.data(), static_cast<int>(out.size()));
    if (written < 0) return {};
    int flushed = lame_encode_flush(lame.get(), out.data() + written, static_cast<int>(out.size()) - written);
    if (flushed < 0) return {};
    out.resize(static_cast<size_t>(written + flushed));
    // The first frame was reserved for the info tag; now that the length is known, fill it in.
    std::vector<unsigned char> tag(8192);
    size_t tag_size = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
    // LAME returns 0 when there is no tag and the needed size when the buffer is too small, so
    // both ends are checked before copying.
    if (tag_size > 0 && tag_size <= tag.size() && tag_size <= out.size()) {
        std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tag_size), out.begin());
    }
    return out;
}

bool write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    std::filesystem::path temporary = path;
    // Staying in the same folder keeps the rename within one file system.
    temporary += ".part";
    {
        // The inner scope closes the stream, flushing its data, before the rename.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace placeholder
