#pragma once
#include <QString>

// Who is logged in at this workstation. The data module keeps the one session of the run; the
// windows read it from here and never reach the connection for it.
struct ExpertSession {
    int expertId = -1;   // -1: nobody is logged in
    QString expertName;
    QString login;       // the address on record: letters go there, never to what was typed

    // What was opened for an expert (a sheet, the claims) is saved only while that expert is
    // still the one logged in: after a logout or another login it is not theirs to save.
    bool isStill(int openedFor) const { return expertId > 0 && expertId == openedFor; }
    void clear() { *this = ExpertSession(); }

    // The data module's session (a blank one while there is no module).
    static ExpertSession &current();
    // The network profile the data is reached over (0 main, 1 reserve), and a change of it:
    // false when the other network cannot be reached (the connection error is raised).
    static int network();
    static bool changeNetwork(int network);
};
