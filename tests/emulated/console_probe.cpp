// A Windows program that starts another in its console and then acts on that console as a
// user would, by putting input records into it with WriteConsoleInputW: keys, modifier keys
// alone, releases, focus, mouse and resize events, Ctrl+C. A terminal (tmux) only sends
// characters, which Wine's console turns into presses and releases together; this reaches the
// events that a terminal cannot make.
//
//   console_probe.exe STATUS_FILE [--alone] PROGRAM STEP...
//
// It starts PROGRAM in its own console and carries out the steps in order. With --alone it
// then leaves the console, keeping its handles to the input and the screen, so that the
// console serves PROGRAM alone, as a double click's window does. The steps:
//   screen:TEXT     waits until the screen holds TEXT (UTF-8)
//   keys:KEY,...    puts the records of these keys into the input, in one call
//   running:MS      waits MS milliseconds; PROGRAM must still be running then
//   break           sends Ctrl+Break to the console's processes (itself excepted)
// The keys: a character, or "enter", "shift", "ctrl", "alt" (each pressed and released),
// "release:C" (the release of C alone), "ctrl-c", "focus", "mouse", "size", "menu".
// When the steps are done it waits for PROGRAM to end and writes its exit code, in decimal,
// to STATUS_FILE; or a line that says which step failed. Its own status is 0 when the steps
// ran, 1 when they could not.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD step_patience_ms = 90'000;
constexpr DWORD poll_ms = 100;

std::wstring wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring units(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), units.data(), size);
  return units;
}

std::string narrow(const wchar_t* units) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, units, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units, -1, text.data(), size, nullptr, nullptr);
  return text;
}

INPUT_RECORD key_record(WORD key, wchar_t character, bool down, DWORD modifiers = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key;
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = modifiers;
  return record;
}

void press_and_release(std::vector<INPUT_RECORD>& records, WORD key, wchar_t character,
                       DWORD modifiers = 0) {
  records.push_back(key_record(key, character, true, modifiers));
  records.push_back(key_record(key, character, false, modifiers));
}

// The virtual key of a character that a US keyboard types without modifiers, or 0.
WORD key_of(wchar_t character) {
  if (character >= L'a' && character <= L'z') {
    return static_cast<WORD>(L'A' + (character - L'a'));
  }
  if ((character >= L'0' && character <= L'9') || character == L' ') {
    return character;
  }
  return 0;
}

// The records of one key named as in the steps; any other name is typed as the characters it
// holds.
void add_key(std::vector<INPUT_RECORD>& records, const std::string& name) {
  if (name == "enter") {
    press_and_release(records, VK_RETURN, L'\r');
  } else if (name == "shift") {
    press_and_release(records, VK_SHIFT, 0, SHIFT_PRESSED);
  } else if (name == "ctrl") {
    press_and_release(records, VK_CONTROL, 0, LEFT_CTRL_PRESSED);
  } else if (name == "alt") {
    press_and_release(records, VK_MENU, 0, LEFT_ALT_PRESSED);
  } else if (name == "ctrl-c") {
    press_and_release(records, 'C', 0x03, LEFT_CTRL_PRESSED);
  } else if (name.starts_with("release:") && name.size() == 9) {
    records.push_back(key_record(key_of(static_cast<wchar_t>(name[8])), name[8], false));
  } else if (name == "focus") {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    records.push_back(record);
  } else if (name == "mouse") {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = {3, 4};
    record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    records.push_back(record);
  } else if (name == "size") {
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = {100, 25};
    records.push_back(record);
  } else if (name == "menu") {
    INPUT_RECORD record{};
    record.EventType = MENU_EVENT;
    record.Event.MenuEvent.dwCommandId = 1;
    records.push_back(record);
  } else {
    for (const wchar_t character : wide(name)) {
      press_and_release(records, key_of(character), character);
    }
  }
}

std::vector<std::string> split(const std::string& list, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = list.find(separator, from)) != std::string::npos; from = at + 1) {
    parts.push_back(list.substr(from, at - from));
  }
  parts.push_back(list.substr(from));
  return parts;
}

// What the console's screen buffer shows, all of it, in one string of its rows.
std::wstring screen_text(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) {
    return L"";
  }
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read);
  text.resize(read);
  // A double-width character takes two cells, and so may be read twice: both halves are kept.
  return text;
}

bool screen_holds(HANDLE screen, const std::wstring& wanted) {
  const std::wstring shown = screen_text(screen);
  if (shown.find(wanted) != std::wstring::npos) {
    return true;
  }
  // Without the second halves of double-width characters, which some consoles report twice.
  std::wstring single;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i == 0 || shown[i] != shown[i - 1] || shown[i] < 0x1100) {
      single += shown[i];
    }
  }
  return single.find(wanted) != std::wstring::npos;
}

BOOL WINAPI ignore_control_events(DWORD) {
  return TRUE;
}

struct probe {
  HANDLE input;
  HANDLE screen;
  PROCESS_INFORMATION program;
  std::string failure;

  bool step(const std::string& text) {
    if (text.starts_with("screen:")) {
      const std::wstring wanted = wide(text.substr(7));
      for (DWORD waited = 0; !screen_holds(screen, wanted); waited += poll_ms) {
        if (waited > step_patience_ms) {
          failure = "the screen never held: " + text.substr(7) +
                    "\nit held: " + narrow(screen_text(screen).c_str());
          return false;
        }
        Sleep(poll_ms);
      }
      return true;
    }
    if (text.starts_with("keys:")) {
      std::vector<INPUT_RECORD> records;
      for (const std::string& key : split(text.substr(5), ',')) {
        add_key(records, key);
      }
      DWORD written = 0;
      if (!WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()),
                              &written) ||
          written != records.size()) {
        failure = "WriteConsoleInputW failed: " + std::to_string(GetLastError());
        return false;
      }
      return true;
    }
    if (text.starts_with("running:")) {
      if (WaitForSingleObject(program.hProcess, std::stoul(text.substr(8))) != WAIT_TIMEOUT) {
        failure = "ended before " + text;
        return false;
      }
      return true;
    }
    if (text == "break") {
      if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
        failure = "GenerateConsoleCtrlEvent failed: " + std::to_string(GetLastError());
        return false;
      }
      return true;
    }
    failure = "unknown step: " + text;
    return false;
  }
};

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void write_file(const std::string& path, const std::string& text) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: console_probe STATUS_FILE [--alone] PROGRAM STEP...\n", stderr);
    return 1;
  }
  const std::string status_file = narrow(argv[1]);
  int next = 2;
  const bool alone = std::wstring(argv[next]) == L"--alone";
  next += alone ? 1 : 0;
  std::wstring command_line = L"\"" + std::wstring(argv[next++]) + L"\"";

  // Its own Ctrl+Break and Ctrl+C go by; the program's are the program's to handle.
  SetConsoleCtrlHandler(ignore_control_events, TRUE);
  probe p{open_console(L"CONIN$"), open_console(L"CONOUT$"), {}, {}};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &p.program)) {
    write_file(status_file, "CreateProcessW failed: " + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  if (alone) {
    FreeConsole();
  }
  for (; next < argc; ++next) {
    if (!p.step(narrow(argv[next]))) {
      TerminateProcess(p.program.hProcess, 1);
      write_file(status_file, p.failure + "\n");
      return 1;
    }
  }
  WaitForSingleObject(p.program.hProcess, step_patience_ms);
  DWORD status = 0;
  if (!GetExitCodeProcess(p.program.hProcess, &status) || status == STILL_ACTIVE) {
    TerminateProcess(p.program.hProcess, 1);
    write_file(status_file, "still running after the steps\n");
    return 1;
  }
  write_file(status_file, std::to_string(status) + "\n");
  return 0;
}
