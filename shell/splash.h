// TFrmSplash: the window shown while the program starts. Borderless, white, 465 × 415 at its
// design position (260, 169), the hourglass over all of it: our splash picture centred, a 2 px
// black frame along the edge, "系统启动中..." near the bottom and a line of our own wording.
// The start-up sequence shows it, waits, creates the other windows and then destroys it.
#pragma once

#include <QWidget>

class QLabel;

namespace kestrio::shell {

class TFrmSplash : public QWidget {
    Q_OBJECT

  public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    // Shows the window and paints it at once, before the caller goes on with the start-up.
    void ShowAndPaint();

    static constexpr int kClientWidth = 465;
    static constexpr int kClientHeight = 415;
    static constexpr int kDesignLeft = 260;
    static constexpr int kDesignTop = 169;
    static constexpr int kFrameWidth = 2;

    QLabel* Image1;  // the splash picture
    QLabel* LblStarting;
    QLabel* LblMaker;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void FormCreate();
};

}  // namespace kestrio::shell
