; String instructions and the stack: copy a message with REP MOVSB and print it.
cpu 8086
org 100h
        push    cs
        pop     es
        mov     si, msg
        mov     di, buf
        mov     cx, len
        cld
        rep     movsb
        call    show
        mov     ax, 4C07h
        int     21h
show:   mov     dx, buf
        mov     cx, len
        mov     bx, 1
        mov     ah, 40h
        int     21h
        ret
msg     db "copied", 13, 10
len     equ $ - msg
buf     times 16 db 0
