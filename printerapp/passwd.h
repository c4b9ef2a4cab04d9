// "quilby passwd [-o auth-file=FILE] [USER]": sets an administrator's
// password, read from standard input (asked twice on a terminal), never from
// the command line.
#pragma once

// Runs the sub-command on the arguments after "passwd"; returns the exit status.
int RunPasswd(int argc, char* argv[]);
