// A test program that failed while the suite's screen or sound server no longer answers says so in its
// own failure, so the reader does not hunt a fault in the show behind "no sound server" or a window
// that never came. Linked into every gtest program of the suite (halcyra_test).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool sound_server_answers(const char* server) {
  const std::string path = std::strncmp(server, "unix:", 5) == 0 ? server + 5 : server;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answered;
}

bool screen_answers(const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (dpy) XCloseDisplay(dpy);
  return dpy != nullptr;
}

class SuiteServers : public ::testing::Environment {
 public:
  void TearDown() override {
    const char* state = std::getenv("HALCYRA_TEST_SERVERS");
    if (!state || !::testing::UnitTest::GetInstance()->Failed()) return;
    const char* sound = std::getenv("PULSE_SERVER");
    if (sound && !sound_server_answers(sound)) {
      ADD_FAILURE() << "the suite's sound server (" << sound << ") no longer answers, which may be why this "
                    << "failed; its log is " << state << "/sound.log";
    }
    const char* screen = std::getenv("DISPLAY");
    if (screen && !screen_answers(screen)) {
      ADD_FAILURE() << "the suite's screen (" << screen << ") no longer answers, which may be why this failed; "
                    << "its log is " << state << "/screen.log";
    }
  }
};

const ::testing::Environment* const suite_servers = ::testing::AddGlobalTestEnvironment(new SuiteServers);

}  // namespace
