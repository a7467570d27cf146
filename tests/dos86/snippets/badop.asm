; An opcode the interpreter does not know (AAA) must stop the run.
cpu 8086
org 100h
        nop
        aaa
        int     20h
