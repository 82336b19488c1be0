/*
 * Plays one MP3 file at a time through a GStreamer pipeline, with volume, mute, fades and looping.
 * Open registers the player with the application and builds the pipeline, Play, Pause and Stop
 * move it between states, and Close undoes both steps. Fades and loop restarts advance only in
 * Update, which is given the elapsed seconds. The volume paths share the mute flag, the kept
 * volume and the fade target: a nonzero fade speed means a fade is running, and GetVolume then
 * answers with its target.
 */
#include "KolvarSoundMusicPlayer.h"

#include "KolvarStatus.h"

#include <gst/gst.h>

#include <string>
#include <vector>

namespace {

int s_gstReady = 0;           // gst_init_check succeeded once in this process
std::string s_outputOverride; // tests replace the audio output through SetOutputOverride

int ClampVolume(int volume)
{
    return volume < 0 ? 0 : (volume > 100 ? 100 : volume);
}

} // namespace

CKolvarSoundMusicPlayer::CKolvarSoundMusicPlayer()
{
    // gst_init_check reports failure instead of ending the process; after a failure the next
    // player constructed tries again.
    if (!s_gstReady)
        s_gstReady = gst_init_check(nullptr, nullptr, nullptr) ? 1 : 0;
}

CKolvarSoundMusicPlayer::~CKolvarSoundMusicPlayer()
{
    // Owners close the player first; a player deleted while open must still leave the
    // application's runnable list and free its pipeline.
    if (m_pipeline || m_application)
        Close();
}

CKolvarSoundMusicPlayer* CKolvarSoundMusicPlayer::New()
{
    return new CKolvarSoundMusicPlayer();
}

void CKolvarSoundMusicPlayer::SetOutputOverride(const char* description)
{
    s_outputOverride = description ? description : "";
}

int CKolvarSoundMusicPlayer::Open(IKolvarRunnableHost* application, const CKolvarString& path)
{
    // Opening again replaces the old pipeline and registration instead of leaking them.
    if (m_pipeline || m_application)
        Close();

    m_application = application;
    m_endOfStream = 0;
    m_loop = 0;
    if (m_application)
        m_application->AddRunnable(this);

    // On failure the registration and a partly built pipeline stay in place until Close, the next
    // Open or the destructor removes them.
    int status = BuildPipeline(path);
    if (status != KE_OK)
        return status;

    // Read only now because GetVolume answers 100 while there is no pipeline. Close gives this
    // volume back.
    m_volumeAtOpen = GetVolume();
    // A new volume element starts at full level: give it the volume this player already has.
    SetSinkVolume(m_muted ? 0 : ClampVolume(m_volume));
    m_state = STATE_STOPPED;
    return KE_OK;
}

// Returns the last element of the chain, or null when none can be made. The PulseAudio sink is
// tried out by raising it to READY.
GstElement* CKolvarSoundMusicPlayer::MakeOutput()
{
    if (!s_outputOverride.empty())
        return gst_parse_bin_from_description(s_outputOverride.c_str(), TRUE, nullptr);

    GstElement* sink = gst_element_factory_make("pulsesink", "music-sink");
    if (sink) {
        // The PulseAudio sink is made even where no sound server runs; it only fails to start.
        GstStateChangeReturn ret = gst_element_set_state(sink, GST_STATE_READY);
        // An element has to be back in NULL before its last reference goes, and the pipeline
        // raises a kept sink itself later.
        gst_element_set_state(sink, GST_STATE_NULL);
        if (ret != GST_STATE_CHANGE_FAILURE)
            return sink;
        gst_object_unref(sink);
    }
    return gst_element_factory_make("autoaudiosink", "music-sink");
}

int CKolvarSoundMusicPlayer::BuildPipeline(const CKolvarString& path)
{
    if (!s_gstReady)
        return KE_BAD_FORMAT;
    m_pipeline = gst_pipeline_new("music-player");
    if (!m_pipeline)
        return KE_BAD_FORMAT;

    // The order is the data's path from file to output. The code below addresses the file source
    // as entry 0 and the volume element as entry 5, so inserting an element means adjusting those
    // indices.
    GstElement* chain[] = {
        gst_element_factory_make("filesrc", "file-source"),
        gst_element_factory_make("mpegaudioparse", nullptr),
        gst_element_factory_make("mpg123audiodec", nullptr),
        gst_element_factory_make("audioconvert", nullptr),
        gst_element_factory_make("audioresample", nullptr),
        gst_element_factory_make("volume", "music-volume"),
        MakeOutput(),
    };
    const int count = sizeof(chain) / sizeof(chain[0]);
    bool complete = true;
    for (GstElement* element : chain)
        complete = complete && element != nullptr;
    // A missing plugin leaves a null entry. No element belongs to the pipeline yet, so the ones
    // that were made are released one by one.
    if (!complete) {
        for (GstElement* element : chain)
            if (element)
                gst_object_unref(element);
        return KE_BAD_FORMAT;
    }

    // GStreamer takes file names as UTF-8.
    std::vector<char> location(path.ToUtf8(nullptr) + 1, 0);
    path.ToUtf8(location.data());
    g_object_set(G_OBJECT(chain[0]), "location", location.data(), nullptr);

    // From here the pipeline owns the elements, so a failed link needs no clean-up of its own:
    // releasing the pipeline frees them.
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(m_pipeline), element);
    for (int i = 0; i + 1 < count; i++)
        if (!gst_element_link(chain[i], chain[i + 1]))
            return KE_BAD_FORMAT;
    // This is the volume element, not the audio output. The pointer is borrowed and is valid only
    // as long as the pipeline, so Close clears both together.
    m_sink = chain[5];
    return KE_OK;
}

// Starts from the beginning after a stop and continues after a pause. A player already playing
// returns early and keeps its present loop setting.
int CKolvarSoundMusicPlayer::Play(int loop)
{
    if (!m_pipeline)
        return KE_NOT_READY;
    if (m_state == STATE_PLAYING)
        return KE_OK;
    m_endOfStream = 0;
    if (m_application)
        m_loop = loop;
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_state = STATE_PLAYING;
    return KE_OK;
}

int CKolvarSoundMusicPlayer::Pause()
{
    if (!m_pipeline)
        return KE_NOT_READY;
    if (m_state == STATE_PLAYING) {
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_state = STATE_PAUSED;
    }
    return KE_OK;
}

int CKolvarSoundMusicPlayer::Stop()
{
    if (!m_pipeline)
        return KE_NOT_READY;
    // Ending the fade first puts the volume back to the fade's target, so the next play does not
    // start at a half-faded level.
    EndFade();
    StopPipeline();
    return KE_OK;
}

void CKolvarSoundMusicPlayer::StopPipeline()
{
    if (m_state == STATE_STOPPED)
        return;
    m_endOfStream = 0;
    // NULL gives up the stream position and the audio device, unlike PAUSED, which keeps the
    // position.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_state = STATE_STOPPED;
}

void CKolvarSoundMusicPlayer::Seek(float seconds)
{
    if (!m_pipeline)
        return;
    // An end of stream noted earlier no longer holds after a jump, and would otherwise make a
    // looping player restart.
    m_endOfStream = 0;
    // A pipeline that was just set playing is still prerolling and would refuse the seek: let the
    // state change finish first (a local file prerolls in a few milliseconds).
    gst_element_get_state(m_pipeline, nullptr, nullptr, GST_SECOND);
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                            (gint64)((double)seconds * GST_SECOND));
}

float CKolvarSoundMusicPlayer::GetPosition()
{
    gint64 value = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &value))
        return 0.0f;
    // Nanoseconds are cut to whole milliseconds before the float division: 1234567890 becomes
    // 1234, then 1.234 s.
    return (float)(value / 1000000) / 1000.0f;
}

float CKolvarSoundMusicPlayer::GetDuration()
{
    gint64 value = 0;
    if (!m_pipeline || !gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &value))
        return 0.0f;
    return (float)(value / 1000000) / 1000.0f;
}

void CKolvarSoundMusicPlayer::SetSinkVolume(int volume)
{
    if (!m_sink || !g_object_class_find_property(G_OBJECT_GET_CLASS(m_sink), "volume"))
        return;
    // Maps 0..100 linearly to 0.0..1.0, so 50 becomes 0.5.
    g_object_set(G_OBJECT(m_sink), "volume", (double)volume / 100.0, nullptr);
}

// Sets the volume for fades and for Close. While muted the value goes only to m_keptVolume, so a
// fade runs on silently and unmuting picks up its current level.
void CKolvarSoundMusicPlayer::ApplyVolume(int volume)
{
    if (m_muted) {
        m_keptVolume = volume;
    } else {
        m_volume = volume;
        SetSinkVolume(volume);
    }
}

// During a fade the next Update overwrites this value, and the fade still ends at m_fadeTarget.
void CKolvarSoundMusicPlayer::SetVolume(int volume)
{
    if (!m_pipeline)
        return;
    m_volume = ClampVolume(volume);
    if (m_muted)
        m_keptVolume = m_volume;
    else
        SetSinkVolume(m_volume);
}

int CKolvarSoundMusicPlayer::GetVolume() const
{
    if (!m_pipeline)
        return 100;
    if (m_fadeSpeed != 0.0f)
        return m_fadeTarget;
    return m_muted ? m_keptVolume : m_volume;
}

void CKolvarSoundMusicPlayer::SetMuted(int muted)
{
    muted = muted ? 1 : 0;
    if (muted == m_muted || !m_pipeline)
        return;
    if (muted) {
        // Has to be read before m_muted is set, since GetVolume then returns m_keptVolume itself.
        m_keptVolume = GetVolume();
        m_volume = 0;
        SetSinkVolume(0);
        m_muted = 1;
    } else {
        m_muted = 0;
        m_volume = ClampVolume(m_keptVolume);
        SetSinkVolume(m_volume);
    }
}

void CKolvarSoundMusicPlayer::SetLoop(int loop)
{
    if (m_application)
        m_loop = loop;
}

int CKolvarSoundMusicPlayer::FadeStartVolume() const
{
    return GetVolume();
}

void CKolvarSoundMusicPlayer::FadeOut(float seconds)
{
    if (!m_application || m_fadeSpeed != 0.0f || seconds == 0.0f)
        return;
    int start = FadeStartVolume();
    m_fadeLevel = (float)start;
    m_fadeTarget = start;
    // The speed is in volume steps per second and negative for falling: from 100 over 2 s it is
    // -50.
    m_fadeSpeed = -(float)(200 - start) / seconds;
}

void CKolvarSoundMusicPlayer::FadeIn(float seconds)
{
    if (!m_application || m_fadeSpeed != 0.0f || seconds == 0.0f)
        return;
    // Taken before ApplyVolume(0) below, which would otherwise make the target 0.
    int target = FadeStartVolume();
    m_fadeTarget = target;
    m_fadeLevel = 0.0f;
    if (m_pipeline)
        ApplyVolume(0);
    m_fadeSpeed = (float)(200 - target) / seconds;
}

void CKolvarSoundMusicPlayer::EndFade()
{
    if (m_fadeSpeed == 0.0f)
        return;
    m_fadeSpeed = 0.0f;
    m_fadeLevel = 100.0f;
    ApplyVolume(ClampVolume(m_fadeTarget));
}

// Advances the fade, then restarts a looping track that has ended. A fade-out from 100 at -50 a
// second, updated every 0.5 s, passes 75, 50, 25 and 0, and finishes on the fifth update, when the
// level drops below 0.
void CKolvarSoundMusicPlayer::Update(float seconds)
{
    if (m_fadeSpeed != 0.0f) {
        m_fadeLevel += m_fadeSpeed * seconds;
        if (m_fadeLevel < 0.0f) {
            // A finished fade-out pauses the music and gives it back its volume for the next play.
            m_fadeLevel = 100.0f;
            m_fadeSpeed = 0.0f;
            if (m_pipeline) {
                if (m_state == STATE_PLAYING) {
                    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
                    m_state = STATE_PAUSED;
                }
                ApplyVolume(ClampVolume(m_fadeTarget));
            }
        } else if (m_fadeLevel > (float)m_fadeTarget) {
            m_fadeSpeed = 0.0f;
            m_fadeLevel = 100.0f;
            if (m_pipeline)
                ApplyVolume(ClampVolume(m_fadeTarget));
        } else if (m_pipeline) {
            ApplyVolume(ClampVolume((int)m_fadeLevel));
        }
    }

    if (m_loop && PollEndOfStream() && m_pipeline) {
        EndFade();
        // Going through NULL makes the track start over, and also clears the end-of-stream mark
        // and m_state so that the block below sets it playing again.
        StopPipeline();
        gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
        if (m_state != STATE_NONE && m_state != STATE_PLAYING) {
            m_endOfStream = 0;
            gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
            m_state = STATE_PLAYING;
        }
    }
}

// The call that finds the end-of-stream message still returns 0; the next one returns 1, so a loop
// restarts one Update later. Messages queued ahead of it are discarded by the filtered pop.
int CKolvarSoundMusicPlayer::PollEndOfStream()
{
    if (m_state != STATE_PLAYING || !m_pipeline)
        return 0;
    if (m_endOfStream)
        return 1;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    if (!bus)
        return 0;
    if (gst_bus_have_pending(bus)) {
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_EOS);
        if (message) {
            m_endOfStream = 1;
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
    return 0;
}

void CKolvarSoundMusicPlayer::Close()
{
    if (m_application) {
        m_application->RemoveRunnable(this);
        m_application = nullptr;
    }
    if (m_pipeline) {
        if (m_state != STATE_NONE) {
            EndFade();
            StopPipeline();
            // Must happen while m_sink still points into a live pipeline.
            ApplyVolume(ClampVolume(m_volumeAtOpen));
        }
        // StopPipeline does nothing in the stopped state and is skipped after a failed build, so
        // NULL is set here in any case before the last reference is dropped.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_sink = nullptr;
    }
    m_state = STATE_NONE;
    m_endOfStream = 0;
    m_loop = 0;
    m_fadeTarget = 100;
    m_fadeLevel = 100.0f;
    m_fadeSpeed = 0.0f;
}
