/*
 * Follows live video from raw decoder bytes to the messages a panel receives. The first tests feed
 * the JPEG cutter and the pipe reader by hand; the later ones run the whole worker on its own
 * thread against a fake ffmpeg or yt-dlp script. Frames and statuses come back through a bounded
 * channel that drops what does not fit, and an attempt ends by a stop message, a closed channel, a
 * failure or the decoder's own exit. The sender belongs to the worker, so a disconnected receiver
 * is the sign that the attempt is over.
 */
#include "ui/video/worker.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using testing::eventually;
using testing::FakePrograms;
using testing::make_jpeg;
using testing::process_gone;

TEST(MjpegCutter, CutsImagesAcrossReads) {
    // The literals are split because a hex escape takes in all hex digits that follow: without the
    // break, the letters a and b would become part of the marker byte.
    const std::string a = "\xFF\xD8"
                          "aa\xFF\xD9",
                      b = "\xFF\xD8"
                          "b\xFF\xD8"
                          "b\xFF\xD9";
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> images;
        // Bytes the cutter still holds after the last read.
        std::size_t left = 0;
    };
    // In "cut between reads" the first read holds 3 of the 6 bytes of the first image; the second
    // brings the other 3 and the first byte of the next start marker, so one image comes out and 1
    // byte stays. The second image also shows that a start marker inside an open image does not
    // begin a new one.
    const Case cases[] = {
        {"two in one read", {a + b}, {a, b}},
        {"garbage before the start", {"xyz\xFF" + a}, {a}},
        {"cut between reads", {a.substr(0, 3), a.substr(3) + b.substr(0, 1)}, {a}, 1},
        // FF D8 FF D9: the end marker may not overlap the start marker's first byte.
        {"end right after start", {"\xFF\xD8\xFF\xD9"}, {"\xFF\xD8\xFF\xD9"}},
        {"no start marker is kept", {"abc"}, {}, 3},
    };
    for (const auto& c : cases) {
        MjpegCutter cutter;
        std::vector<std::string> got;
        for (const auto& r : c.reads)
            EXPECT_TRUE(cutter.feed(r, [&](std::string image) {
                // Returning true asks the cutter to go on to the next image.
                got.push_back(std::move(image));
                return true;
            }));
        EXPECT_EQ(got, c.images) << c.name;
        EXPECT_EQ(cutter.buffered(), c.left) << c.name;
    }
}

TEST(MjpegCutter, DiscardsOversizedOutputAndStopsWhenTold) {
    MjpegCutter cutter;
    int images = 0;
    auto count = [&](const std::string&) { return ++images, true; };
    // The marker's 2 bytes and the filler make exactly the limit, which is still kept; one byte
    // more empties the whole buffer.
    cutter.feed("\xFF\xD8" + std::string(kMjpegBufferLimit - 2, 'x'), count);
    EXPECT_EQ(cutter.buffered(), kMjpegBufferLimit);  // not over the limit yet
    cutter.feed("y", count);
    EXPECT_EQ(cutter.buffered(), 0u);
    cutter.feed("\xFF\xD9\xFF\xD8z\xFF\xD9", count);  // the old image's end is gone with it
    EXPECT_EQ(images, 1);

    MjpegCutter stopping;
    // Two whole images are offered, but the callback refuses the first, and feed passes that
    // refusal on as false.
    EXPECT_FALSE(
        stopping.feed("\xFF\xD8"
                      "1\xFF\xD9\xFF\xD8"
                      "2\xFF\xD9",
                      [](const std::string&) { return false; }));
}

TEST(MjpegReader, FullChannelDropsAndReaderEndsAtEndOfOutput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    platform::UniqueFd read_end(fds[0]), write_end(fds[1]);
    const std::string one =
                          "\xFF\xD8"
                          "1\xFF\xD9",
                      two =
                          "\xFF\xD8"
                          "2\xFF\xD9";
    // These 10 bytes fit in the pipe, so the write does not wait for a reader. The write end must
    // be closed before the reader runs on this same thread, or it would wait forever for the end
    // of the output.
    ASSERT_TRUE(write_end.write_all(one + two));
    write_end.reset();
    // Room for one image and nobody receiving until the reader returns: a reader that waited for
    // space would hang here.
    auto [tx, rx] = bounded_channel<std::string>(1);
    read_mjpeg_frames(std::move(read_end), std::move(tx));
    EXPECT_EQ(rx.try_recv().value, one);
    EXPECT_EQ(rx.try_recv().status, RecvStatus::disconnected);  // the second was dropped
}

TEST(InlineWorker, FfmpegArguments) {
    // Default settings supply the 12 frames a second and the width of 960. The whole list is
    // compared because order counts for ffmpeg: options before -i apply to the input, those after
    // it to the output.
    const auto args = ffmpeg_arguments("https://cdn.test/a.m3u8", InlineVideoSettings{});
    const std::vector<std::string> expected{"-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-nostdin",
                                            "-flags",
                                            "low_delay",
                                            "-reconnect",
                                            "1",
                                            "-reconnect_streamed",
                                            "1",
                                            "-reconnect_delay_max",
                                            "2",
                                            "-protocol_whitelist",
                                            "http,https,tls,tcp,crypto,httpproxy",
                                            "-re",
                                            "-i",
                                            "https://cdn.test/a.m3u8",
                                            "-an",
                                            "-vf",
                                            "fps=12,scale=960:-2",
                                            "-f",
                                            "image2pipe",
                                            "-vcodec",
                                            "mjpeg",
                                            "-q:v",
                                            "6",
                                            "pipe:1"};
    EXPECT_EQ(args, expected);
}

TEST(InlineWorker, PicturesAreScaledToTheWidthAskedForInTheirOwnShape) {
    for (const std::uint32_t width : {320u, 1000u, 1920u})
        EXPECT_EQ(picture_filter({.fps = 5, .max_width = width}), "fps=5,scale=" + std::to_string(width) + ":-2");
}

std::vector<InlineVideoMsg> drain(FrameReceiver& rx) {
    std::vector<InlineVideoMsg> out;
    // Never waits, and stops alike on an empty and on a closed channel, so tests that care which
    // it was ask try_recv again afterwards.
    for (auto got = rx.try_recv(); got.status == RecvStatus::ready; got = rx.try_recv()) out.push_back(*got.value);
    return out;
}

// A fake decoder that records its pid, writes `frames` and then runs `then`.
void install_ffmpeg(const FakePrograms& programs, const std::string& frames, const std::string& then) {
    programs.write("frames.bin", frames);
    // The pid is written before the first image byte, so a test that has received a message can
    // already read the pid file. Where the ending uses exec, the sleeping program keeps that same
    // pid.
    programs.install("ffmpeg", "echo $$ > '" + programs.file("pid").string() + "'\ncat '" +
                                   programs.file("frames.bin").string() + "'\n" + then + "\n");
}

// The test's side of one attempt. The thread must be joined before this goes away, and it returns
// only once the attempt has ended, so a test first stops it, drops an end of a channel or lets the
// decoder finish.
struct WorkerRun {
    FrameReceiver rx;
    StopSender stop;
    std::thread thread;
};

WorkerRun start(std::size_t queue) {
    auto [tx, rx] = bounded_channel<InlineVideoMsg>(queue);
    auto [stop_tx, stop_rx] = stop_channel();
    InlineVideoSettings settings;
    settings.queue = queue;
    // The sender and the stop receiver move into the thread, leaving the worker as their only
    // holder; the lambda is mutable because it moves them on again.
    std::thread t([tx = std::move(tx), stop_rx = std::move(stop_rx), settings]() mutable {
        run_inline_ffmpeg_worker("https://cdn.test/a.m3u8", std::move(tx), std::move(stop_rx), settings);
    });
    return {std::move(rx), std::move(stop_tx), std::move(t)};
}

TEST(InlineWorker, LiveFramesThenStopKillsAndReapsTheDecoder) {
    FakePrograms programs;
    // A broken image first: it is skipped, and "live" still comes before the first frame.
    install_ffmpeg(programs, "\xFF\xD8junk\xFF\xD9" + make_jpeg(16, 8), "exec sleep 600");
    auto run = start(4);
    std::vector<InlineVideoMsg> got;
    // The status and the frame may arrive in different polls, so the messages are gathered until
    // both are there.
    ASSERT_TRUE(eventually([&] {
        auto more = drain(run.rx);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 2;
    }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], InlineVideoMsg(InlineVideoStatus{"Inline stream: live"}));
    const auto* frame = std::get_if<InlineVideoFrame>(&got[1]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 16u);
    EXPECT_EQ(frame->height, 8u);
    // Four bytes a pixel, 16 x 8 x 4 = 512; the fourth byte is the first pixel's alpha, full
    // because a JPEG has no transparency.
    EXPECT_EQ(frame->rgba.size(), 16u * 8 * 4);
    EXPECT_EQ(frame->rgba[3], 255);

    const pid_t pid = std::stoi(programs.read("pid"));
    EXPECT_FALSE(process_gone(pid));
    ASSERT_EQ(run.stop.try_send(StopSignal{}), SendStatus::sent);
    run.thread.join();
    // Checked straight after the join: the worker must have killed and reaped the decoder before
    // it returned, as a zombie would still answer.
    EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(drain(run.rx).empty());  // a stop sends nothing
    EXPECT_EQ(run.rx.try_recv().status, RecvStatus::disconnected);
}

TEST(InlineWorker, FullChannelDropsFramesAndAClosedStopChannelEndsTheAttempt) {
    FakePrograms programs;
    std::string frames;
    for (int i = 0; i < 6; ++i) frames += make_jpeg(8, 8);
    install_ffmpeg(programs, frames, "touch '" + programs.file("written").string() + "'\nexec sleep 600");
    auto run = start(2);
    // The file appears once cat has handed over all six images, which does not yet mean that the
    // worker has cut and offered them; hence the pause after it.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(programs.file("written")); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time to offer every image
    // The worker did not wait on the full channel: the status and one frame are all it holds.
    const auto got = drain(run.rx);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<InlineVideoStatus>(got[0]));
    EXPECT_TRUE(std::holds_alternative<InlineVideoFrame>(got[1]));

    // A stop channel whose sending end is gone ends the attempt like a stop message.
    const pid_t pid = std::stoi(programs.read("pid"));
    run.stop.reset();
    run.thread.join();
    EXPECT_TRUE(process_gone(pid));
}

TEST(InlineWorker, GonePanelEndsTheAttemptAtTheNextFrame) {
    FakePrograms programs;
    // The script repeats its picture without end, so there is always a next frame whose send can
    // fail once the receiver is gone.
    install_ffmpeg(programs, "", "while :; do cat '" + programs.file("frame.jpg").string() + "'; sleep 0.02; done");
    programs.write("frame.jpg", make_jpeg(8, 8));
    auto run = start(8);
    // A status is sent only once an image has been decoded, so the first message proves that the
    // decoder runs and has written its pid.
    ASSERT_TRUE(eventually([&] { return run.rx.try_recv().status == RecvStatus::ready; }));
    const pid_t pid = std::stoi(programs.read("pid"));
    run.rx.reset();
    run.thread.join();  // the stop sender is still held: only the failed send can end it
    EXPECT_TRUE(process_gone(pid));
}

// A frame reader that cannot start ends the attempt: the decoder is stopped, the panel finds the
// channel closed, and the failure is logged as the board's others are.
TEST(InlineWorker, AFrameReaderThatCannotStartEndsTheAttemptAndIsLogged) {
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    sink->set_pattern("%n %l %v");
    // The logger is shared by the whole program and the sink writes to a local stream, so the sink
    // has to be taken out again before this test returns.
    log::get("korvane::ui")->sinks().push_back(sink);
    FakePrograms programs;
    install_ffmpeg(programs, make_jpeg(16, 8), "exec sleep 600");
    auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
    auto [stop_tx, stop_rx] = stop_channel();
    // Throws what std::thread itself throws when the system has no thread to give.
    const VideoWorkerEnv env{.start_reader = [](std::move_only_function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }};
    // The receiver and the stop sender stay open outside this thread, so the join returns only if
    // the failed start alone ends the attempt.
    std::thread([&, tx = std::move(tx), stop_rx = std::move(stop_rx)]() mutable {
        run_inline_ffmpeg_worker("https://cdn.test/a.m3u8", std::move(tx), std::move(stop_rx), {}, env);
    }).join();  // ends by itself
    EXPECT_TRUE(drain(rx).empty());
    EXPECT_EQ(rx.try_recv().status, RecvStatus::disconnected);
    auto& sinks = log::get("korvane::ui")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    EXPECT_NE(lines.str().find("korvane::ui error no thread for worker=frame reader error="), std::string::npos)
        << lines.str();
}

TEST(InlineWorker, DecoderEndingsAndAMissingDecoder) {
    struct Case {
        const char* name;
        bool installed;
        std::string then;
        std::vector<InlineVideoMsg> messages;
    };
    // The decoder writes no image in these cases, so no "live" status comes before the error. A
    // clean exit sends nothing and only closes the channel. With no script installed the name is
    // not found, as PATH holds just the temporary folder.
    const Case cases[] = {
        {"exits 1", true, "exit 1", {InlineVideoError{"ffmpeg exited with status exit status: 1"}}},
        {"killed", true, "kill -9 $$", {InlineVideoError{"ffmpeg exited with status signal: 9 (SIGKILL)"}}},
        {"exits 0", true, "exit 0", {}},
        {"missing", false, "", {InlineVideoError{"ffmpeg spawn failed: No such file or directory (os error 2)"}}},
    };
    for (const auto& c : cases) {
        FakePrograms programs;
        if (c.installed) install_ffmpeg(programs, "", c.then);
        auto run = start(2);
        run.thread.join();  // ends by itself
        EXPECT_EQ(drain(run.rx), c.messages) << c.name;
        EXPECT_EQ(run.rx.try_recv().status, RecvStatus::disconnected) << c.name;
    }
}

}  // namespace
}  // namespace korvane::ui

namespace korvane::ui {
namespace {

TEST(InlineWorker, StopDuringResolutionKillsTheResolverAndStartsNoDecoder) {
    FakePrograms programs;
    // The resolver would answer once the gate opens; the test never opens it.
    programs.install("yt-dlp", "[ \"$1\" = --version ] && exit 0\necho $$ > '" + programs.file("waiting").string() +
                                   "'\n" + testing::wait_for_file(programs.file("gate")) +
                                   "echo https://cdn.test/a.m3u8\n");
    // A version query exits before the touch, so the file "started" would appear only for a real
    // decoding run.
    programs.install("ffmpeg", "[ \"$1\" = -version ] && exit 0\ntouch '" + programs.file("started").string() +
                                   "'\nexec sleep 600\n");
    auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
    auto [stop_tx, stop_rx] = stop_channel();
    native_inline_video_start_worker(std::move(tx), std::move(stop_rx), "https://youtu.be/abc", InlineVideoSettings{},
                                     config::WebEmbedKind::iframe);
    // The pid shows that the lookup is under way, so the stop arrives in the middle of it and not
    // before.
    ASSERT_TRUE(eventually([&] { return testing::read_pids(programs, "waiting").size() == 1; }));
    const pid_t resolver = testing::read_pids(programs, "waiting")[0];
    ASSERT_EQ(stop_tx.try_send(StopSignal{}), SendStatus::sent);
    // The test holds no thread to join, so it polls until the sender is gone. The next check then
    // requires that the resolver was reaped before the worker let go of its sender.
    ASSERT_TRUE(eventually([&] { return rx.try_recv().status == RecvStatus::disconnected; }));
    EXPECT_TRUE(process_gone(resolver));
    EXPECT_FALSE(std::filesystem::exists(programs.file("started")));
}

}  // namespace
}  // namespace korvane::ui
