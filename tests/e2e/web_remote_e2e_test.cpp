// The web remote against a real headless player: curl reads the status and the previews and
// sends keys; a player on another address wants its token; a flood of broken requests does not
// stop it, nor does a WebSocket client that never reads, which is dropped.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/mman.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "remote/remote_hub.h"
#include "support/run_player.h"
#include "tools/demo_contents.h"
#include "support/web_client.h"
#include "support/workspace.h"

namespace kalvento::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A headless player running on its own thread until its script ends or ESC ESC comes.
class BackgroundPlayer {
public:
    BackgroundPlayer(const Workspace& workspace, std::vector<std::string> args, int seconds)
        : thread_([this, &workspace, args, seconds]() mutable {
              args.insert(args.begin(), {"--input", workspace.script(turningScript(seconds)),
                                         "--shm-name", shmName_});
              result_ = runPlayer(args, workspace.work());
          }) {}
    ~BackgroundPlayer() {
        if (thread_.joinable()) thread_.join();
        ::shm_unlink(("/" + shmName_).c_str());
    }
    const RunResult& finish() {
        thread_.join();
        return result_;
    }
    // The resident memory of the player process in KiB; 0 when it is not found.
    long residentKiB() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string cmdline = readFile(entry.path().string() + "/cmdline");
            if (cmdline.find(shmName_) == std::string::npos ||
                cmdline.find("--headless") == std::string::npos)
                continue;
            const std::string status = readFile(entry.path().string() + "/status");
            const size_t at = status.find("VmRSS:");
            if (at != std::string::npos) return std::atol(status.c_str() + at + 6);
        }
        return 0;
    }

private:
    // A shared block of its own, so no other test's player moves its clips.
    std::string shmName_ = "kalvento_e2e_web_" + std::to_string(::getpid()) + "_" +
                           std::to_string(++players_);
    static inline int players_ = 0;
    RunResult result_;
    std::thread thread_;
};

std::string base(int port, const char* host = "127.0.0.1") {
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

json status(int port) {
    CurlResult answer = curl("'" + base(port) + "/api/v1/status'");
    EXPECT_EQ(answer.status, 200);
    return json::parse(answer.body, nullptr, false);
}

CurlResult postKey(int port, const std::string& key) {
    return curl("-X POST -d '{\"key\":\"" + key + "\"}' '" + base(port) + "/api/v1/key'");
}

// Pauses and quits a player whose key list allows ESC, as typed ESC, ESC would; it ends well.
void quitWithEscEsc(int port, BackgroundPlayer& player) {
    EXPECT_EQ(postKey(port, "ESC").status, 200);  // pause
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(postKey(port, "ESC").status, 200);  // and quit
    const RunResult& result = player.finish();
    EXPECT_EQ(result.status, 0) << result.err;
}

// Waits until the status satisfies `done` (the loop takes keys at its own pace).
json waitForStatus(int port, const std::function<bool(const json&)>& done) {
    json s;
    for (int i = 0; i < 100; ++i) {
        s = status(port);
        if (!s.is_discarded() && done(s)) break;
        std::this_thread::sleep_for(50ms);
    }
    return s;
}

TEST(WebRemoteE2E, CurlReadsTheStatusAndFrameAndSteersWithAllowedKeys) {
    Workspace workspace;
    workspace.addClipRange(1, 6, 800, 600);
    workspace.addClipRange(2, 3, 800, 600);
    const int port = freeTcpPort();
    BackgroundPlayer player(workspace, {"--seed", "1", "--http", std::to_string(port)}, 14);
    ASSERT_TRUE(waitForServer(base(port) + "/api/v1/status"));

    json s = waitForStatus(port, [](const json& s) { return s["clip"]["count"] == 6; });
    EXPECT_EQ(s["version"], "KALVENTO PLAYER 1.0");
    EXPECT_EQ(s["folder"], json({{"number", 1}, {"name", "S001"}}));
    EXPECT_EQ(s["clip"], json({{"index", 0}, {"count", 6}}));
    EXPECT_EQ(s["camera"]["on"], false);
    EXPECT_EQ(s["engine"], "motion");
    EXPECT_GT(s["turnsPerSecond"].get<double>(), 0.0);

    // x steps one clip; ESC and ENTER are not on the default list.
    EXPECT_EQ(postKey(port, "x").status, 200);
    s = waitForStatus(port, [](const json& s) { return s["clip"]["index"] == 1; });
    EXPECT_EQ(s["clip"]["index"], 1);
    EXPECT_EQ(postKey(port, "ESC").status, 403);
    EXPECT_EQ(postKey(port, "ENTER").status, 403);
    // The page watches S001's clip; n: the next folder, and the picture follows within 1 s.
    EXPECT_EQ(curl("'" + base(port) + "/api/v1/frame.jpg'").status, 200);
    EXPECT_EQ(postKey(port, "n").status, 200);
    s = waitForStatus(port, [](const json& s) { return s["folder"]["number"] == 2; });
    EXPECT_EQ(s["folder"], json({{"number", 2}, {"name", "S002"}}));
    EXPECT_EQ(s["clip"]["count"], 3);
    // The threshold as the keys set it: the file is written.
    EXPECT_EQ(curl("-X POST -d '{\"value\":4321}' '" + base(port) + "/api/v1/threshold'").status,
              200);
    s = waitForStatus(port, [](const json& s) { return s["motion"]["QBN_threshold"] == 4321; });
    EXPECT_EQ(s["motion"]["QBN_threshold"], 4321);
    EXPECT_EQ(readFile(workspace.work() + "/QBN_THRESHOLD.dat"), "4321");

    // The frame is the shown clip of S002 scaled to 640 wide.
    std::this_thread::sleep_for(RemoteHub::kPreviewPeriod + 300ms);
    CurlResult frame = curl("'" + base(port) + "/api/v1/frame.jpg'");
    ASSERT_EQ(frame.status, 200);
    cv::Mat shown = cv::imdecode(std::vector<uint8_t>(frame.body.begin(), frame.body.end()),
                                 cv::IMREAD_COLOR);
    ASSERT_EQ(shown.size(), cv::Size(640, 480));
    char name[32];
    std::snprintf(name, sizeof name, "/clip_%05d.jpg", s["clip"]["index"].get<int>());
    cv::Mat clip = cv::imread(workspace.folder(2) + name, cv::IMREAD_COLOR);
    ASSERT_FALSE(clip.empty());
    cv::resize(clip, clip, shown.size(), 0, 0, cv::INTER_AREA);
    // Away from the position marker along the bottom edge.
    const cv::Rect body(0, 0, 640, 440);
    cv::Mat difference;
    cv::absdiff(shown(body), clip(body), difference);
    EXPECT_LT(cv::mean(difference)[0], 8.0);
    EXPECT_EQ(curl("'" + base(port) + "/api/v1/camera.jpg'").status, 404);

    const RunResult& result = player.finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Web remote: " + base(port) + "/\n"), std::string::npos);
    EXPECT_EQ(result.out.find("Web remote token"), std::string::npos);
}

CurlResult postCommand(int port, const std::string& body) {
    return curl("-X POST -d '" + body + "' '" + base(port) + "/api/v1/command'");
}

// One command as a phone or a cue list posts it, its answer, and the status it leads to.
struct WebCue {
    const char* body;
    int answer;
    const char* field;  // a JSON pointer into the status; nullptr: nothing to wait for
    json value;
};

TEST(WebRemoteE2E, CommandsByNameAndAPauseThatKeepsTheStatusAndPictureAlive) {
    Workspace workspace;
    workspace.addClipRange(1, 6, 320, 240);
    workspace.addClipRange(2, 3, 320, 240);
    workspace.addClipRange(3, 200, 320, 240);
    const int port = freeTcpPort();
    BackgroundPlayer player(workspace, {"--http", std::to_string(port)}, 16);
    ASSERT_TRUE(waitForServer(base(port) + "/api/v1/status"));
    waitForStatus(port, [](const json& s) { return s["clip"]["count"] == 6; });

    const WebCue cues[] = {
        {R"({"name":"folder","args":[3]})", 200, "/folder/number", 3},
        {R"({"name":"clip","args":["120"]})", 200, "/clip/index", 120},
        {R"({"name":"threshold","args":[9000]})", 200, "/motion/QBN_threshold", 9000},
        {R"({"name":"follow","args":["on"]})", 200, "/follow", true},
        {R"({"name":"key","args":["x"]})", 200, "/clip/index", 121},
        {R"({"name":"pause"})", 200, "/paused", true},
        // Refused: not on the default list (it copies), an unknown name, a key not allowed,
        // arguments of the wrong kind, no name.
        {R"({"name":"copy-folder-to-home"})", 403, nullptr, nullptr},
        {R"({"name":"no-such-command"})", 403, nullptr, nullptr},
        {R"({"name":"key","args":["ESC"]})", 403, nullptr, nullptr},
        {R"({"name":"folder","args":[[3]]})", 400, nullptr, nullptr},
        {R"({"args":[3]})", 400, nullptr, nullptr},
    };
    for (const WebCue& cue : cues) {
        EXPECT_EQ(postCommand(port, cue.body).status, cue.answer) << cue.body;
        if (cue.field == nullptr) continue;
        const json::json_pointer field(cue.field);
        json s = waitForStatus(port, [&](const json& s) { return s.contains(field) && s[field] == cue.value; });
        EXPECT_EQ(s[field], cue.value) << cue.body;
    }
    EXPECT_EQ(readFile(workspace.work() + "/QBN_THRESHOLD.dat"), "9000");

    // Paused: the uptime goes on, the status says so, and the picture is the paused clip.
    const double pausedAt = status(port)["uptime"].get<double>();
    json s = waitForStatus(port, [&](const json& s) { return s["uptime"] > pausedAt + 1.0; });
    EXPECT_GT(s["uptime"].get<double>(), pausedAt + 1.0) << "the status stood still";
    EXPECT_EQ(s["paused"], true);
    EXPECT_EQ(s["waiting"], "pause");
    CurlResult frame = curl("'" + base(port) + "/api/v1/frame.jpg'");
    EXPECT_EQ(frame.status, 200) << "no picture in the pause";
    // resume ends the pause; the player goes on from the paused clip.
    EXPECT_EQ(postCommand(port, R"({"name":"resume"})").status, 200);
    s = waitForStatus(port, [](const json& s) { return s["paused"] == false; });
    EXPECT_EQ(s["paused"], false);
    EXPECT_EQ(s["clip"]["index"], 121);
    EXPECT_EQ(s["http"]["commandsRefused"], 3);

    const RunResult& result = player.finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("QBN_threshold = [   9000 ] (web)"), std::string::npos);
}

TEST(WebRemoteE2E, TheCameraViewAndTheMotionComeFromTheCamera) {
    Workspace workspace;
    workspace.addClipRange(1, 40);
    const std::string video = workspace.root() + "/camera.avi";
    ASSERT_TRUE(demo::writeCameraVideo(video, cv::Size(320, 240), 15.0, 20, 10, 40));
    const int port = freeTcpPort();
    BackgroundPlayer player(
        workspace, {"--http", std::to_string(port), "--camera-source", video, "--camera-on"}, 20);
    ASSERT_TRUE(waitForServer(base(port) + "/api/v1/status"));
    json s = waitForStatus(port, [](const json& s) {
        return s["camera"]["on"] == true && s["motion"]["DifferenceSum"].get<int>() > 0;
    });
    EXPECT_EQ(s["camera"]["source"], video);
    EXPECT_GT(s["motion"]["DifferenceSum"].get<int>(), 0);
    CurlResult camera = curl("'" + base(port) + "/api/v1/camera.jpg'");
    ASSERT_EQ(camera.status, 200);
    cv::Mat picture = cv::imdecode(std::vector<uint8_t>(camera.body.begin(), camera.body.end()),
                                   cv::IMREAD_COLOR);
    EXPECT_EQ(picture.size(), cv::Size(320, 240));
    // "q" switches the camera off; then there is no camera picture.
    EXPECT_EQ(postKey(port, "q").status, 200);
    waitForStatus(port, [](const json& s) { return s["camera"]["on"] == false; });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(curl("'" + base(port) + "/api/v1/camera.jpg'").status, 404);
    EXPECT_EQ(player.finish().status, 0);
}

TEST(WebRemoteE2E, AnotherAddressWantsTheToken) {
    Workspace workspace;
    workspace.addClipRange(1, 3);
    const int port = freeTcpPort("127.0.0.2");
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.2:" + std::to_string(port);
    {
        BackgroundPlayer player(workspace, {"--http", address, "--http-token", "t0k3n-0f-s1xteen"}, 8);
        const std::string url = base(port, "127.0.0.2") + "/api/v1/status";
        ASSERT_TRUE(waitForServer(url));
        EXPECT_EQ(curl("'" + url + "'").status, 401);
        EXPECT_EQ(curl("'" + url + "?token=wrong'").status, 401);
        EXPECT_EQ(curl("-X POST -d '{\"key\":\"x\"}' '" + base(port, "127.0.0.2") + "/api/v1/key'").status,
                  401);
        EXPECT_EQ(curl("'" + url + "?token=t0k3n-0f-s1xteen'").status, 200);
        EXPECT_EQ(curl("-H 'Authorization: Bearer t0k3n-0f-s1xteen' '" + url + "'").status, 200);
        EXPECT_EQ(curl("-H 'Authorization: Bearer t0k3n-0f-s1xteen' '" + base(port, "127.0.0.2") + "/'").status,
                  200);
        const RunResult& result = player.finish();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("t0k3n-0f-s1xteen"), std::string::npos);  // a given token is not printed
    }
    // Without --http-token one is made up and printed once.
    BackgroundPlayer player(workspace, {"--http", address}, 6);
    const std::string url = base(port, "127.0.0.2") + "/api/v1/status";
    ASSERT_TRUE(waitForServer(url));
    EXPECT_EQ(curl("'" + url + "'").status, 401);
    const RunResult& result = player.finish();
    EXPECT_EQ(result.status, 0) << result.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.out, match, std::regex("Web remote token: ([0-9a-f]{32})\n")));
    // The token is printed in the line that names it and in the ready link, nowhere else.
    const std::string link = "Web remote: http://" + address + "/?token=" + match[1].str() + "\n";
    EXPECT_NE(result.out.find(link), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(match[1].str()), result.out.find(link) + link.find(match[1].str()));
    EXPECT_EQ(result.out.rfind(match[1].str()), match.position(1));
}

// The broken requests of the flood, round and round.
std::string brokenRequest(int i, int port) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    switch (i % 8) {
        case 0: return "POST /api/v1/key HTTP/1.1\r\n" + host + "Content-Length: 9\r\n\r\n{\"key\":x}";
        case 1: return "POST /api/v1/key HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n" +
                       std::string(20000, '{');
        case 2: return "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n";
        case 3: return "GET /api/v1/ws HTTP/1.1\r\n" + host +
                       "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n\x81\xff\xff\xff\xff\xff";
        case 4: return "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 garbage\r\n\r\n";
        case 5: return "POST /api/v1/threshold HTTP/1.1\r\n" + host +
                       "Transfer-Encoding: chunked\r\n\r\nZZZ\r\nnot a chunk\r\n";
        case 6: return "GET /api/v1/status?" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n";
        default: return "POST /api/v1/answer HTTP/1.1\r\n" + host +
                        "Origin: http://evil.example\r\nContent-Length: 13\r\n\r\n{\"text\":\"hi\"}";
    }
}

// A WebSocket client that stays connected; `answer` is the server's reply to the upgrade.
struct HeldWebSocket {
    // `receiveBuffer`: the socket's receive buffer in bytes; 0 the system's.
    explicit HeldWebSocket(int port, int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        const std::string upgrade = "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        ::send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
        char buffer[256];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) answer.assign(buffer, static_cast<size_t>(n));
    }
    ~HeldWebSocket() { ::close(fd); }
    int fd = -1;
    std::string answer;
};

TEST(WebRemoteE2E, AThousandBrokenRequestsLeaveThePlayerRunning) {
    Workspace workspace;
    workspace.addClipRange(1, 3);
    const int port = freeTcpPort();
    BackgroundPlayer player(workspace, {"--http", std::to_string(port), "--http-keys", "x,ESC"}, 120);
    ASSERT_TRUE(waitForServer(base(port) + "/api/v1/status"));
    const double before = status(port)["uptime"].get<double>();
    for (int i = 0; i < 1000; ++i) sendRaw(port, brokenRequest(i, port), "127.0.0.1", 2000ms);
    json s = status(port);
    ASSERT_FALSE(s.is_discarded());
    EXPECT_GT(s["uptime"].get<double>(), before);  // the loop went on turning
    const json& http = s["http"];
    EXPECT_GE(http["badRequest"].get<int>() + http["tooLarge"].get<int>() +
                  http["notFound"].get<int>() + http["foreignOrigin"].get<int>(),
              400);
    {
        // Eight viewers fill the live updates; a ninth is turned away from them, but its page
        // and the status still load (it polls), so an operator can always get in.
        std::vector<std::unique_ptr<HeldWebSocket>> clients;
        for (int i = 0; i < 8; ++i) {
            clients.push_back(std::make_unique<HeldWebSocket>(port));
            EXPECT_EQ(clients.back()->answer.rfind("HTTP/1.1 101", 0), 0u) << i;
        }
        EXPECT_EQ(HeldWebSocket(port).answer.rfind("HTTP/1.1 503", 0), 0u);
        EXPECT_EQ(curl("'" + base(port) + "/api/v1/status'").status, 200);
        EXPECT_EQ(curl("'" + base(port) + "/'").status, 200);
    }
    s = waitForStatus(port, [](const json& s) { return s["http"]["clients"] == 0; });
    EXPECT_GE(s["http"]["refusedConnections"].get<int>(), 1);
    quitWithEscEsc(port, player);
}

// Reads the first WebSocket frame after the upgrade answer (the rest of which may still be on
// its way): its payload, "" when none came.
std::string firstFrame(HeldWebSocket& client) {
    std::string bytes = client.answer;
    // Appends what comes next from the server; false when nothing did.
    const auto more = [&] {
        char buffer[4096];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
        return n > 0;
    };
    size_t head;
    while ((head = bytes.find("\r\n\r\n")) == std::string::npos)
        if (!more()) return {};
    bytes.erase(0, head + 4);
    while (bytes.size() < 4)
        if (!more()) return {};
    size_t length = static_cast<unsigned char>(bytes[1]) & 0x7F, start = 2;
    if (length == 126) {
        length = static_cast<unsigned char>(bytes[2]) << 8 | static_cast<unsigned char>(bytes[3]);
        start = 4;
    }
    while (bytes.size() < start + length)
        if (!more()) return {};
    return bytes.substr(start, length);
}

TEST(WebRemoteE2E, AWebSocketClientThatNeverReadsIsDroppedWhileTheLoopTurnsOn) {
    Workspace workspace;
    workspace.addClipRange(1, 3);
    const int port = freeTcpPort();
    BackgroundPlayer player(workspace, {"--http", std::to_string(port), "--http-keys", "ESC"}, 180);
    ASSERT_TRUE(waitForServer(base(port) + "/api/v1/status"));
    // A small receive window, so what the server sends fills it within seconds; after the
    // upgrade answer the client reads nothing more.
    HeldWebSocket stuck(port, 2048);
    ASSERT_EQ(stuck.answer.rfind("HTTP/1.1 101", 0), 0u) << stuck.answer;

    const auto start = std::chrono::steady_clock::now();
    const double startUptime = status(port)["uptime"].get<double>();
    json s;
    int answers = 0;
    for (int i = 0; i < 1200; ++i) {  // two minutes at most
        s = status(port);            // every request is answered meanwhile
        ASSERT_FALSE(s.is_discarded());
        ++answers;
        if (s["http"]["droppedClients"] == 1 && s["http"]["clients"] == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(s["http"]["droppedClients"], 1) << s["http"];
    EXPECT_EQ(s["http"]["clients"], 0) << "the dropped client's connection was not ended";
    // The loop turned all the while: its uptime, counted by the loop, kept up with the clock.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(s["uptime"].get<double>() - startUptime, seconds * 0.8) << answers << " answers";
    EXPECT_GT(s["turnsPerSecond"].get<double>(), 0.0);
    char byte;
    EXPECT_EQ(::recv(stuck.fd, &byte, 1, MSG_PEEK), 1) << "what was sent waits unread";

    // A client that reads still gets the live updates.
    HeldWebSocket reader(port);
    ASSERT_EQ(reader.answer.rfind("HTTP/1.1 101", 0), 0u) << reader.answer;
    const std::string frame = firstFrame(reader);
    const json update = json::parse(frame, nullptr, false);
    ASSERT_FALSE(update.is_discarded()) << frame.size() << " bytes: " << frame;
    EXPECT_EQ(update["type"], "status");
    EXPECT_EQ(update["http"]["droppedClients"], 1);

    quitWithEscEsc(port, player);
}

// The header lines of the answer to a GET of `url`.
std::string headersOf(const std::string& url) {
    std::string headers;
    if (FILE* pipe = ::popen(("curl -s -m 10 -D - -o /dev/null '" + url + "'").c_str(), "r")) {
        char buffer[1024];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) headers.append(buffer, n);
        ::pclose(pipe);
    }
    return headers;
}

// A connection that sends `head` and then holds on, sending nothing more.
struct HeldConnection {
    HeldConnection(int port, const std::string& head, const char* host = "127.0.0.1") {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host, &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    }
    ~HeldConnection() { ::close(fd); }
    int fd = -1;
};

// Sixteen connections that trickle their head or their body do not lock out the operator: the
// body of a request without the token is never waited for, and a head on its way holds no slot.
// Every answer forbids framing and inline scripts.
TEST(WebRemoteE2E, SlowClientsWithoutTheTokenLockNobodyOut) {
    Workspace workspace;
    workspace.addClipRange(1, 3);
    const int port = freeTcpPort("127.0.0.2");
    const std::string token = "slow-clients-token-0123";
    BackgroundPlayer player(workspace, {"--http", "127.0.0.2:" + std::to_string(port),
                                        "--http-token", token, "--http-keys", "ESC"}, 40);
    const std::string url = base(port, "127.0.0.2");
    ASSERT_TRUE(waitForServer(url + "/api/v1/status?token=" + token));
    const std::string host = "Host: 127.0.0.2:" + std::to_string(port) + "\r\n";
    std::vector<std::unique_ptr<HeldConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<HeldConnection>(
            port, "POST /api/v1/key HTTP/1.1\r\n" + host + "Content-Length: 400\r\n\r\n{", "127.0.0.2"));
        slow.push_back(std::make_unique<HeldConnection>(port, "GET /api/v1/status HTTP/1.1\r\n",
                                                        "127.0.0.2"));
    }
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    CurlResult answer = curl("'" + url + "/api/v1/status?token=" + token + "'");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(took, 1s);
    // A slow body with the token is given up within seconds.
    HeldConnection trickle(port, "POST /api/v1/key HTTP/1.1\r\n" + host + "Authorization: Bearer " +
                                     token + "\r\nContent-Length: 400\r\n\r\n{", "127.0.0.2");
    std::string reply(256, '\0');
    timeval tv{6, 0};
    ::setsockopt(trickle.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const ssize_t n = ::recv(trickle.fd, reply.data(), reply.size(), 0);
    EXPECT_EQ(reply.substr(0, std::max<ssize_t>(n, 0)).rfind("HTTP/1.1 408", 0), 0u) << reply;
    // Every answer, refusals too, says: no framing, only the page's own script and style.
    for (const std::string& path : std::vector<std::string>{"/?token=" + token, "/", "/api/v1/status", "/nothing?token=" + token}) {
        const std::string headers = headersOf(url + path);
        EXPECT_NE(headers.find("Content-Security-Policy: default-src 'none'; script-src 'self';"),
                  std::string::npos) << path << headers;
        EXPECT_NE(headers.find("frame-ancestors 'none'"), std::string::npos) << path;
        EXPECT_NE(headers.find("X-Frame-Options: DENY"), std::string::npos) << path;
    }
    slow.clear();
    EXPECT_EQ(curl("-X POST -H 'Authorization: Bearer " + token + "' -d '{\"key\":\"ESC\"}' '" + url +
                   "/api/v1/key'").status, 200);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(curl("-X POST -H 'Authorization: Bearer " + token + "' -d '{\"key\":\"ESC\"}' '" + url +
                   "/api/v1/key'").status, 200);
    EXPECT_EQ(player.finish().status, 0);
}

// A client that announces a frame of 1 GiB and streams it is closed at the header: the
// player's memory does not follow what the client sends.
TEST(WebRemoteE2E, AGigabyteWebSocketFrameClosesTheConnection) {
    Workspace workspace;
    workspace.addClipRange(1, 3);
    const int port = freeTcpPort();
    BackgroundPlayer player(workspace, {"--http", std::to_string(port), "--http-keys", "ESC"}, 60);
    ASSERT_TRUE(waitForServer(base(port) + "/api/v1/status"));
    HeldWebSocket client(port);
    ASSERT_EQ(client.answer.rfind("HTTP/1.1 101", 0), 0u) << client.answer;
    std::this_thread::sleep_for(500ms);
    const long before = player.residentKiB();
    ASSERT_GT(before, 0);
    std::string frame = "\x82\xff";
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((uint64_t{1} << 30) >> shift);
    frame += std::string("\x01\x02\x03\x04", 4);
    timeval tv{2, 0};
    ::setsockopt(client.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    size_t sent = ::send(client.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 256; ++i) {  // up to 256 MB while the server reads
        const ssize_t n = ::send(client.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::this_thread::sleep_for(300ms);
    const long after = player.residentKiB();
    EXPECT_LT(after - before, 10 * 1024) << sent << " bytes sent";
    EXPECT_LT(sent, size_t{64} << 20) << "the connection was not closed";
    const json s = status(port);
    EXPECT_EQ(s["http"]["largeFrames"], 1);
    quitWithEscEsc(port, player);
}

// The options of the web remote that refuse to start: a short token, a token file others may
// read, two listeners; and a stream's password never shows.
TEST(WebRemoteE2E, WeakSettingsAreRefusedAndStreamPasswordsNeverShow) {
    Workspace workspace;
    workspace.addClipRange(1, 3);
    RunResult shortToken = runPlayer({"--http", "0", "--http-token", "7391"}, workspace.work());
    EXPECT_EQ(shortToken.status, 2);
    EXPECT_NE(shortToken.err.find("--http-token takes a token of at least 16 characters"), std::string::npos);
    const std::string tokenFile = workspace.root() + "/token";
    writeFile(tokenFile, "0123456789abcdef\n");
    ::chmod(tokenFile.c_str(), 0644);
    EXPECT_EQ(runPlayer({"--http", "0", "--http-token-file", tokenFile}, workspace.work()).status, 2);
    const RunResult two = runPlayer({"--http", "127.0.0.1:0,0.0.0.0:0"}, workspace.work());
    EXPECT_EQ(two.status, 2) << two.err;

    ::chmod(tokenFile.c_str(), 0600);
    const int port = freeTcpPort();
    BackgroundPlayer player(workspace, {"--http", "127.0.0.1:" + std::to_string(port), "--http-keys",
                                        "ESC", "--http-token-file", tokenFile, "--camera-source",
                                        "rtsp://admin:s3cret@127.0.0.1:1/live", "--camera-on"}, 30);
    const std::string url = base(port) + "/api/v1/status";
    ASSERT_TRUE(waitForServer(url + "?token=0123456789abcdef"));
    CurlResult answer;
    for (int i = 0; i < 100 && answer.body.find("S001") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        answer = curl("'" + url + "?token=0123456789abcdef'");
    }
    EXPECT_EQ(answer.body.find("s3cret"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("rtsp://127.0.0.1:1/live"), std::string::npos) << answer.body;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(curl("-X POST -H 'Authorization: Bearer 0123456789abcdef' -d '{\"key\":\"ESC\"}' '" +
                       base(port) + "/api/v1/key'").status, 200);
        std::this_thread::sleep_for(300ms);
    }
    const RunResult& result = player.finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ((result.out + result.err).find("s3cret"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kalvento::test
