// Placeholder entry; the program is built out by its subsystem.
// Returns success without doing anything.
int main()
{
    return 0;
}
