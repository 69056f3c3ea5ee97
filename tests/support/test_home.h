#pragma once

#include <QTemporaryDir>

// Points HOME and the XDG directories at a temporary directory for the life of the object, so that
// nothing a test or benchmark runs can reach the user's documents or settings. Construct it first
// in main, before the application object reads the environment.
class TestHome final
{
public:
    TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    QTemporaryDir _dir;
};
