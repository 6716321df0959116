#pragma once
// The program put together: the main window and the areas tied to it. main.cpp makes one, and
// tests make the same one, so they drive the window exactly as the program runs it.
//
// Owns the window, the link's view of it and the link controller, which owns the two ports.
// Everything that switches the window between connected and disconnected goes through the
// controller (frmMain::SetConnectedState is routed to it), since only it knows a scan or connect
// sequence under way. Further areas are tied in beside WireLink: the transfer takes
// Link().Ports().mainPort and disconnects through Window().SetConnectedState(false).
#include <memory>

namespace kx {

class frmMain;
class LinkController;
class MainLinkView;

class AppAssembly {
public:
    AppAssembly();
    ~AppAssembly();
    AppAssembly(const AppAssembly&) = delete;
    AppAssembly& operator=(const AppAssembly&) = delete;

    frmMain& Window() { return *window_; }
    LinkController& Link() { return *link_; }

    // The main window's load step; the program values are in place by now.
    void Start();

private:
    void WireLink();

    std::unique_ptr<frmMain> window_;
    std::unique_ptr<MainLinkView> linkView_;
    std::unique_ptr<LinkController> link_;
    bool userTyped_ = false;
};

} // namespace kx
