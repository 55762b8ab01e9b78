// The setup window on Windows: a window class of its own, a 100 ms timer that repaints
// it, and GDI painting of the status line and the progress bar.
#include <windows.h>

#include <algorithm>

#include "platform/setup_window.h"
#include "platform/windows_text.h"

namespace platform {

// What the window procedure paints from. setup_window_show updates it, and the window reaches it
// through a pointer in its user data, so it must outlive the window.
struct SetupWindow {
  HWND hwnd = nullptr;
  std::wstring status;
  int32_t progress = 0;
};

namespace {

constexpr wchar_t kClassName[] = L"VexholdSetup";
constexpr UINT_PTR kRepaintTimer = 1;
constexpr UINT kRepaintMs = 100;
// There is no sizing border, so the client area keeps its size. The system menu brings a close
// button, whose WM_CLOSE window_proc swallows.
constexpr DWORD kStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;

void paint(HWND hwnd, const SetupWindow& w) {
  PAINTSTRUCT ps;
  // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  RECT text{16, 16, client.right - 16, 48};
  // No prefix processing: a file name with "&" is shown as it is.
  DrawTextW(dc, w.status.c_str(), int(w.status.size()), &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  RECT bar{16, 56, client.right - 16, 76};
  FrameRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Leaves a one-pixel gap inside the one-pixel frame. At client width 460 the bar then spans 18
  // to 442, so progress 250 fills 106 of 424 pixels.
  InflateRect(&bar, -2, -2);
  const LONG width = bar.right - bar.left;
  bar.right = bar.left + LONG(int64_t(std::clamp<int32_t>(w.progress, 0, 1000)) * width / 1000);
  HBRUSH fill = CreateSolidBrush(RGB(0, 90, 170));
  FillRect(dc, &bar, fill);
  DeleteObject(fill);
  // The earlier font goes back before the device context is released. Stock objects are not
  // deleted, unlike the brush created above.
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Null while CreateWindowExW is still running, since the pointer is stored only afterwards; a
  // WM_PAINT in that time falls through to the default handling.
  auto* w = reinterpret_cast<SetupWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_TIMER:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      if (w) {
        paint(hwnd, *w);
        return 0;
      }
      break;
    case WM_CLOSE:
      return 0;  // the import cannot be stopped halfway by the user
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

SetupWindow* setup_window_open(const std::string& title) {
  if (!desktop_display_available()) return nullptr;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // The class stays registered for the whole process, and registering the same name again would
  // fail.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.style = 0;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    // Win32 takes a system colour as a class brush when it is given as its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return nullptr;
    registered = true;
  }
  RECT frame{0, 0, kSetupWindowWidth, kSetupWindowHeight};
  // Grows the client size by the caption and borders, so that the client area itself comes out at
  // 460 x 96.
  AdjustWindowRect(&frame, kStyle, FALSE);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  auto* w = new SetupWindow;
  w->hwnd = CreateWindowExW(0, kClassName, widen_utf8(title).c_str(), kStyle, left, top, width, height, nullptr,
                            nullptr, instance, nullptr);
  if (!w->hwnd) {
    delete w;
    return nullptr;
  }
  // Must come before UpdateWindow, which sends WM_PAINT straight to window_proc.
  SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  SetTimer(w->hwnd, kRepaintTimer, kRepaintMs, nullptr);
  UpdateWindow(w->hwnd);
  pump_messages();
  return w;
}

void setup_window_show(SetupWindow* w, const std::string& status, int32_t progress) {
  if (!w) return;
  w->status = widen_utf8(status);
  w->progress = progress;
  InvalidateRect(w->hwnd, nullptr, TRUE);
  // Paints at once instead of waiting for the next message pump, so progress shows even while the
  // caller is busy.
  UpdateWindow(w->hwnd);
}

void setup_window_wait(SetupWindow* w, uint32_t ms) {
  if (!w) return;
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    pump_messages();
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    // Returns early when a message arrives; the loop then handles it and waits only for the time
    // left.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
  }
}

void setup_window_close(SetupWindow* w) {
  if (!w) return;
  KillTimer(w->hwnd, kRepaintTimer);
  // Sends WM_DESTROY to window_proc while the user data still points to w, so w is deleted last.
  DestroyWindow(w->hwnd);
  // The quit message that ends the window's loop must not reach the game's window later.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  delete w;
}

}  // namespace platform
