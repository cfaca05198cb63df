// Application shell: the program's entry, which builds the window object and runs it to the end.
#include "app/win_class.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ZuWinClass* window = new ZuMyWinClass();
    window->registerClass(instance);
    window->createMainWindow();
    window->init();
    window->run();
    delete window;
    return 0;
}
