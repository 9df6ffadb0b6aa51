// Sine tone generation, and playing it through ALSA.
#include "platform/tone.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <numbers>

std::vector<int16_t> MakeToneSamples(int frequencyHz, int durationMs, int sampleRate, int16_t amplitude)
{
    const long count = static_cast<long>(sampleRate) * durationMs / 1000;
    std::vector<int16_t> samples(count > 0 ? static_cast<size_t>(count) : 0);
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(step * static_cast<double>(i))));
    return samples;
}

namespace {

constexpr int kSampleRate = 48000;
constexpr int16_t kAmplitude = 12000;       // well below full scale: a beep, not a blast
constexpr unsigned kLatencyMicroseconds = 50000;

// ALSA prints its complaints about a missing device to stderr; a station without sound
// is normal, so they are dropped.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

bool PlayTone(int frequencyHz, int durationMs)
{
    snd_lib_error_set_handler(IgnoreAlsaError);
    snd_pcm_t* pcm = nullptr;
    // Opened without waiting: a sound device held by another program must not hold up the
    // caller (the station's read worker, and so its stop). Playback itself blocks again,
    // for the tone's length.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_nonblock(pcm, 0);
    bool ok = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                                 kLatencyMicroseconds) == 0;
    const std::vector<int16_t> samples = MakeToneSamples(frequencyHz, durationMs, kSampleRate, kAmplitude);
    size_t done = 0;
    while (ok && done < samples.size()) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
        if (n < 0)
            n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
        if (n < 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (ok)
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return ok;
}
