#include "link/Acquisition.h"

#include "data/ProcessData.h"
#include "link/AcquisitionControl.h"
#include "link/EarlierCapture.h"

#include <process.h>

namespace {

const char kCaptureName[] = "test.txt";

// Never destroyed: a reader that outlives the main dialog still finds it intact at the end of
// the process.
AcquisitionControl& TheAcquisition()
{
    static AcquisitionControl* const control = new AcquisitionControl(TheLineStore());
    return *control;
}

unsigned __stdcall ReaderThread(void*)
{
    TheAcquisition().RunReader([] {
        // No owner: the main window stays usable while the reader waits for the operator.
        ::MessageBoxA(nullptr,
                      "Timeout on getting Response.Please ensure that\nyou have connected the loop back plug to com1.",
                      "Timeout", MB_OK | MB_ICONWARNING);
    });
    return 0;
}

class CTestHost final : public AcquisitionHost
{
public:
    explicit CTestHost(CWnd& mainDialog) : m_mainDialog(mainDialog) {}

    void Tell(Notice notice) override
    {
        switch (notice) {
        case Notice::OpenFailed:
            m_mainDialog.MessageBox("Cannot open Communication Port.Please\nquit the application & re-start your PC.",
                                    "Error", MB_OK | MB_ICONERROR);
            break;
        case Notice::PortOpened:
            m_mainDialog.MessageBox("opened port");
            break;
        case Notice::LineRefused:
            m_mainDialog.MessageBox("Cannot Configure Communication Port", "Error", MB_OK | MB_ICONERROR);
            break;
        case Notice::TimeoutsRefused:
            m_mainDialog.MessageBox("Cannot Configure Communication Timeouts", "Error", MB_OK | MB_ICONERROR);
            break;
        case Notice::CaptureRefused:
            m_mainDialog.MessageBox("Cannot Write to Port");
            break;
        }
    }

    // Nothing is emptied while the earlier capture cannot be kept.
    std::unique_ptr<CaptureSink> OpenCapture() override
    {
        if (!KeepEarlierCapture(kCaptureName))
            return nullptr;
        return FileCapture::Open(kCaptureName);
    }

    bool StartReader() override
    {
        unsigned threadId = 0;
        const uintptr_t thread = _beginthreadex(nullptr, 0, &ReaderThread, nullptr, 0, &threadId);
        if (!thread)
            return false;
        ::CloseHandle(reinterpret_cast<HANDLE>(thread));   // the reader runs detached
        return true;
    }

private:
    CWnd& m_mainDialog;
};

}  // namespace

namespace Acquisition {

void Test(CWnd& mainDialog, CCommPort& port, const char* portName)
{
    CTestHost host(mainDialog);
    TheAcquisition().Test(port, portName, host);
}

void Quit()
{
    TheAcquisition().Quit();
}

void Abandon()
{
    TheAcquisition().Abandon();
}

}  // namespace Acquisition
