// TfrmAbout: the about box opened from Help ▸ "about...". It shows the application title, the
// version, the installation's owner and organisation (empty on Linux, which has no registry),
// the operating system's version line and the total physical memory, two notices of ours, two
// links opened through QDesktopServices, a logo strip and an emblem. A click on the box closes
// it, except on the emblem, the notices and the links.
#pragma once

#include <QDialog>

#include "shell/system_facts.h"

class QFrame;
class QLabel;

namespace kestrio::shell {

class TfrmAbout : public QDialog {
    Q_OBJECT

  public:
    // Reads the machine facts afresh.
    explicit TfrmAbout(QWidget* parent = nullptr);
    // Shows the given facts instead of the running system's.
    TfrmAbout(QWidget* parent, const TMachineFacts& facts);

    // Help ▸ "about...": creates the box, shows it modally and destroys it when it closes.
    static void ShowModal(QWidget* parent);

    static constexpr int kClientWidth = 503;
    static constexpr int kClientHeight = 240;

    QLabel* Label1;  // heading: the application title
    QLabel* LblVersion;
    QLabel* AInfoOwner;
    QLabel* AInfoOrg;
    QFrame* Bevel1;  // the horizontal rule
    QLabel* AInfoWindows;
    QLabel* LblMemoryis;
    QLabel* LblNotice1;
    QLabel* LblNotice2;
    QLabel* Label4;  // first link
    QLabel* Label5;  // second link
    QLabel* ImgLogoStrip;
    QLabel* ImgEmblem;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate(const TMachineFacts& facts);
    void BtnOKClick();
    void Label4Click(QLabel* link);
    void Label5MouseEnter(QLabel* link);
    void Label5MouseLeave(QLabel* link);
    void BuildControls();
    QLabel* NewLabel(const char* name, int x, int y, int width, int height);
    bool IsLink(QObject* object) const;
    bool ClosesOnClick(QObject* object) const;
    bool SwallowsClicks(QObject* object) const;

    bool placed_ = false;
};

}  // namespace kestrio::shell
