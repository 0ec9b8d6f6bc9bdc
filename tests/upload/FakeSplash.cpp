#include <unistd.h>

// Stands in for the loading splash: stays up until it is ended.
int main() {
    for (int i = 0; i < 600; ++i)
        sleep(1);
    return 0;
}
